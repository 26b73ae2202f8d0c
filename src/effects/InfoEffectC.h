#pragma once

#include <cstdint>

#include "demosystem/StaticClassDescC.h"
#include "model/DemoEffectC.h"

class ParamGroupC;
class Vector2ParamC;

// "Info": a translucent box with the frame rate and the texture memory that effects
// and importers hold, for placing anywhere on screen while a demo is made. The text
// is drawn with bitmap-font display lists made at playback start.
class InfoEffectC : public DemoEffectC {
public:
    static ClassIdentC class_id() { return {0xE33034F5, 0xBC734B05}; }
    static PluginClass::ClassDescC& descriptor();

    // Counts frames and turns them into a rate at most every half second.
    struct FrameRate {
        float per_second = 0.0f;
        int32_t frames = 0;
        uint32_t measured_at = 0;  // milliseconds
        void frame(uint32_t now);
    };

    InfoEffectC();
    explicit InfoEffectC(EditableObjC* master);
    // Deletes the display lists (a restore copy holds none of its own).
    ~InfoEffectC() override;

    BaseObjC* create() override;
    EditableObjC* create_restore_copy(EditableObjC* master) override;
    void restore(EditableObjC* source) override;
    int save(ChunkWriterC* writer) override;
    int load(ChunkReaderC* reader) override;

    int group_count() override { return 1; }
    ParamGroupBaseC* group_at(int index) override;
    ClassIdentC get_class_ident() override { return class_id(); }
    const char* get_class_name() override { return "Info-effect"; }
    void set_default_file(int32_t, FileRefC*) override {}
    ParameterC* get_default_param(int32_t kind) override;
    int32_t hit_test(const Vec2C& point) override { return box_.contains(point) ? 1 : 0; }
    // Reasons 1 and 4 make the font's display lists, 2 and 3 delete them.
    int32_t initialise(int32_t reason, DemoInterfaceC* demo) override;
    void draw(int32_t local_time) override;
    void get_bounding_box(Box2C& box) override { box = box_; }
    Affine2C get_transform() override { return transform_matrix_; }

    uint32_t font_base() const { return font_base_; }
    const FrameRate& frame_rate() const { return rate_; }
    // The two lines as the last draw wrote them.
    const char* memory_text() const { return memory_text_; }
    const char* rate_text() const { return rate_text_; }

private:
    void delete_lists();
    // Formats into a 128-byte buffer and draws it at the raster position.
    void write(char* text, float x, float y, const char* format, double value);

    ParamGroupC* transform_ = nullptr;
    Vector2ParamC* position_ = nullptr;
    Affine2C transform_matrix_;
    Box2C box_;
    uint32_t font_base_ = 0;
    FrameRate rate_;
    char memory_text_[128] = {};
    char rate_text_[128] = {};
};
