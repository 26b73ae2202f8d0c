#pragma once

#include <cstdint>

#include "demosystem/StaticClassDescC.h"
#include "model/DemoEffectC.h"

class ColorParamC;
class FileParamC;
class FloatParamC;
class IntParamC;
class ParamGroupC;
class Vector2ParamC;
class LWSceneItemC;

// "LW 3D Player": plays an "LW 3D Scene" item inside the effect's box. The effect's
// local time runs the scene's frames (wrapping around its range, backwards when the
// range is given backwards) through one of its cameras, whose frame decides the box;
// the "Textures" parameters replace the pictures of surfaces marked with a texture
// slot. An engine failure while drawing is shown once and the scene is dropped.
class LWPlayerEffectC : public DemoEffectC {
public:
    static ClassIdentC class_id() { return {0xEA81B70A, 0x908F4741}; }
    static PluginClass::ClassDescC& descriptor();

    // The scene frame shown for frame position `k` (the local time in frames plus the
    // offset) in a scene running from `first` to `last`.
    static double map_frame(double k, int32_t first, int32_t last);

    LWPlayerEffectC();
    explicit LWPlayerEffectC(EditableObjC* master);
    ~LWPlayerEffectC() override;

    BaseObjC* create() override;
    EditableObjC* create_restore_copy(EditableObjC* master) override;
    void restore(EditableObjC* source) override;
    int save(ChunkWriterC* writer) override;
    int load(ChunkReaderC* reader) override;
    // A change of the "Scene" parameter brings the camera choice and the clear colour
    // in line with the scene.
    int32_t notify_changed(EditableObjC* changed) override;

    int group_count() override { return 3; }
    ParamGroupBaseC* group_at(int index) override;
    ClassIdentC get_class_ident() override { return class_id(); }
    const char* get_class_name() override { return "LW 3D Player"; }
    void set_default_file(int32_t time, FileRefC* handle) override;
    ParameterC* get_default_param(int32_t kind) override;
    int32_t hit_test(const Vec2C& point) override;
    // Loads the OpenGL extensions when the OpenGL device is there.
    int32_t initialise(int32_t reason, DemoInterfaceC* demo) override;
    void draw(int32_t local_time) override;
    void get_bounding_box(Box2C& box) override { box = box_; }
    Affine2C get_transform() override { return transform_matrix_; }

    // What the last draw did: the scene frame and time it rendered (-1 when it
    // rendered none), the camera, and the aspect it gave the projection.
    struct LastDraw {
        double frame = -1.0;
        float seconds = -1.0f;
        int32_t camera = -1;
        float aspect = 0.0f;
    };
    const LastDraw& last_draw() const { return last_; }

private:
    void refresh_from_scene();
    LWSceneItemC* scene_item(int32_t time, int32_t& local);

    ParamGroupC* transform_ = nullptr;
    ParamGroupC* attributes_ = nullptr;
    ParamGroupC* textures_ = nullptr;
    Vector2ParamC* position_ = nullptr;
    Vector2ParamC* pivot_ = nullptr;
    Vector2ParamC* scale_ = nullptr;
    IntParamC* camera_ = nullptr;
    FloatParamC* frame_offset_ = nullptr;
    FloatParamC* near_plane_ = nullptr;
    IntParamC* clear_ = nullptr;
    ColorParamC* clear_color_ = nullptr;
    FileParamC* scene_ = nullptr;

    Affine2C transform_matrix_;
    Box2C box_;
    LastDraw last_;
};
