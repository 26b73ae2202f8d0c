#pragma once

#include <cstdint>

#include "demosystem/StaticClassDescC.h"
#include "effects/ImageDecompressor.h"
#include "model/DemoEffectC.h"

class ColorParamC;
class FileParamC;
class FloatParamC;
class IntParamC;
class ParamGroupC;
class Vector2ParamC;
class ZoomImagesC;

// "Image-zoom effect": an endless zoom through an "Image-zoom" sequence, each picture
// showing the centre of the one before at twice the magnification. For a "Zoom" value
// z the picture floor(z) grows from one to two times its size over the previous one
// while fading in. Two textures hold the pictures on screen; the picture the zoom
// heads for next is decoded a slice per frame, so only a jump costs a whole decode.
class ZoomEffectC : public DemoEffectC {
public:
    static ClassIdentC class_id() { return {0xC59B173A, 0x7505430F}; }
    static PluginClass::ClassDescC& descriptor();

    // What a frame shows: picture v over picture w (none when -1), with x (none when
    // -1) the one to prepare next, and in which texture slot each goes.
    struct Plan {
        int32_t v = 0, w = -1, x = -1;
        float f = 0.0f;       // how far v has grown: 0 to 1
        float size = 1.0f;    // half-size of v's quad; w's is twice that
        int v_slot = 0, w_slot = 1;
        float v_alpha = 1.0f, w_alpha = 1.0f;
        bool draw_w = false;
    };
    // `zoom` now and at the last draw, `count` pictures (at least 1), `loop` for the
    // "Loop" mode, `held` the pictures in the two slots (-1 for none), `scale` the
    // "Scale" attribute, `alpha` the colour's alpha.
    static Plan plan(float zoom, float last_zoom, int32_t count, bool loop, const int32_t held[2], float scale,
                     float alpha);

    ZoomEffectC();
    explicit ZoomEffectC(EditableObjC* master);
    // Deletes the textures (a restore copy holds none of its own).
    ~ZoomEffectC() override;

    BaseObjC* create() override;
    EditableObjC* create_restore_copy(EditableObjC* master) override;
    void restore(EditableObjC* source) override;
    int save(ChunkWriterC* writer) override;
    int load(ChunkReaderC* reader) override;

    int group_count() override { return 2; }
    ParamGroupBaseC* group_at(int index) override;
    ClassIdentC get_class_ident() override { return class_id(); }
    const char* get_class_name() override { return "Image-zoom effect"; }
    void set_default_file(int32_t time, FileRefC* handle) override;
    ParameterC* get_default_param(int32_t kind) override;
    int32_t hit_test(const Vec2C& point) override { return box_.contains(point) ? 1 : 0; }
    // Reasons 2 and 3 delete the textures when the OpenGL device is present.
    int32_t initialise(int32_t reason, DemoInterfaceC* demo) override;
    void draw(int32_t local_time) override;
    void get_bounding_box(Box2C& box) override { box = box_; }
    Affine2C get_transform() override { return transform_matrix_; }

    // The picture each slot holds (-1 for none), their texture names, and the bytes
    // they count in the texture memory counter.
    int32_t slot_picture(int slot) const { return slots_[slot].picture; }
    uint32_t slot_texture(int slot) const { return slots_[slot].texture; }
    int32_t texture_bytes() const { return texture_bytes_; }
    const ImageDecompressor& decompressor() const { return *decompressor_; }
    const Plan& last_plan() const { return last_plan_; }

private:
    struct Slot {
        uint32_t texture = 0;
        int32_t picture = -1;
    };
    void delete_textures();
    void create_textures(ZoomImagesC& item);
    // Decodes picture `index` to the end into the slot's texture.
    void load_slot(Slot& slot, ZoomImagesC& item, int32_t index);

    ParamGroupC* transform_ = nullptr;
    ParamGroupC* attributes_ = nullptr;
    Vector2ParamC* position_ = nullptr;
    Vector2ParamC* scale_ = nullptr;
    FloatParamC* zoom_ = nullptr;
    FloatParamC* zoom_scale_ = nullptr;
    FloatParamC* rotate_ = nullptr;
    ColorParamC* colour_ = nullptr;
    IntParamC* mode_ = nullptr;
    IntParamC* segments_ = nullptr;
    FileParamC* file_ = nullptr;

    Affine2C transform_matrix_;
    Box2C box_;
    ImageDecompressor* decompressor_ = nullptr;
    float last_zoom_ = 0.0f;
    Slot slots_[2];
    int32_t texture_bytes_ = 0;
    // What the textures were made for: another sequence empties the slots, another
    // size remakes the textures.
    const ZoomImagesC* texture_item_ = nullptr;
    int32_t texture_width_ = 0;
    int32_t texture_height_ = 0;
    Plan last_plan_;
};
