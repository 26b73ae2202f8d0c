#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "demosystem/StaticClassDescC.h"
#include "model/DemoEffectC.h"

class DeviceIfaceC;
class FileParamC;
class FloatParamC;
class IntParamC;
class MusicSpectrum;
class ParamGroupC;
class ShaderItemC;
class ShaderProgram;
class UniformGroupC;
class Vector2ParamC;

// "Shader": a "GLSL shader" item drawn into a rectangle of the layout, in the form
// Shadertoy writes (mainImage, iTime, iResolution, iChannel0..3) or the one
// glslViewer writes (main, u_time, u_resolution, u_tex0..3). Time is the effect's own
// local time, so that a shader moves, repeats and nests like any effect. "Transform"
// places the rectangle's centre, "Attributes" choose the shader, the rectangle's
// size (0 x 0: the document's whole layout), opacity and blending, "Channels" what
// each of the four texture inputs shows (a picture, the frame the layers below drew,
// or the music), and "Uniforms" holds one keyable parameter for each uniform of the
// shader.
class ShaderEffectC : public DemoEffectC {
public:
    static constexpr uint32_t kIdent[2] = {0x3D8E5B02, 0xA71C46F9};
    static PluginClass::ClassDescC& descriptor();
    enum Blending : int32_t { kNormal = 0, kAdd = 1, kMultiply = 2 };
    // What a channel shows.
    enum Channel : int32_t { kNone = 0, kPicture = 1, kFrameBelow = 2, kMusic = 3 };
    static constexpr int kChannels = 4;

    ShaderEffectC();
    explicit ShaderEffectC(EditableObjC* master);
    ~ShaderEffectC() override;

    BaseObjC* create() override;
    EditableObjC* create_restore_copy(EditableObjC* master) override;
    void restore(EditableObjC* source) override;
    int save(ChunkWriterC* writer) override;
    int load(ChunkReaderC* reader) override;

    int group_count() override { return 4; }
    // The "Uniforms" group is fitted to the shader first, when the shader changed.
    ParamGroupBaseC* group_at(int index) override;
    ClassIdentC get_class_ident() override { return ClassIdentC(kIdent[0], kIdent[1]); }
    const char* get_class_name() override;
    void set_default_file(int32_t time, FileRefC* handle) override;
    ParameterC* get_default_param(int32_t kind) override;
    int32_t hit_test(const Vec2C& point) override;
    // Reasons 2 and 3 release the textures of the channels.
    int32_t initialise(int32_t reason, DemoInterfaceC* demo) override;
    void draw(int32_t local_time) override;
    void get_bounding_box(Box2C& box) override { box = box_; }
    Affine2C get_transform() override { return Affine2C::translate(box_.center()); }

private:
    ShaderItemC* shader_at(int32_t local_time);
    // Fits "Uniforms" to the shaders the file parameter names (all of its keys), when
    // one of them is another version than at the last fit. Without a shader the
    // stored parameters stay as they are.
    void sync_uniforms();
    void set_uniforms(ShaderItemC* item, ShaderProgram& program, int32_t t);
    void bind_channels(ShaderProgram& program, DeviceIfaceC* device, int32_t t, const int window[4]);
    void release_textures();
    // Binds the music's 512 x 2 picture at the demo time; false without music.
    bool bind_music();

    ParamGroupC* transform_ = nullptr;
    ParamGroupC* attributes_ = nullptr;
    ParamGroupC* channels_ = nullptr;
    UniformGroupC* uniforms_ = nullptr;
    Vector2ParamC* position_ = nullptr;
    FileParamC* shader_ = nullptr;
    Vector2ParamC* size_ = nullptr;
    FloatParamC* opacity_ = nullptr;
    IntParamC* blending_ = nullptr;
    IntParamC* channel_kind_[kChannels] = {};
    FileParamC* channel_picture_[kChannels] = {};

    std::vector<uint64_t> synced_;  // the versions "Uniforms" was fitted to
    Box2C box_;
    bool drawn_before_ = false;
    int32_t last_time_ = 0;
    int32_t frame_ = 0;
    unsigned frame_texture_ = 0;  // the frame below, shared by the channels that show it
    int frame_size_[2] = {0, 0};
    unsigned music_texture_ = 0;
    std::string music_path_;
    std::shared_ptr<const MusicSpectrum> music_;
    int32_t music_time_ = 0;
    bool music_uploaded_ = false;
};
