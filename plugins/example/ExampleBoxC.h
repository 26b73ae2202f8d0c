#pragma once

#include <cstdint>

#include "demosystem/StaticClassDescC.h"
#include "model/DemoEffectC.h"
#include "demosystem/RgbaC.h"

class ColorParamC;
class FileParamC;
class FloatParamC;
class IntParamC;
class ParamGroupC;
class Vector2ParamC;

// "Box effect": a coloured box of a given size, placed by the usual "Transform" group
// (position, scale) and shaped by its "Attributes" (size, colour, opacity, a drawing
// style, an optional picture). Each draw evaluates every parameter at the local time,
// keeps the result (box, transform, colour), which hit testing and the bounding box
// answer from, and draws the box's outline (crossed, or a circle inside it) with the
// graphics device's immediate drawing interface.
class ExampleBoxC : public DemoEffectC {
public:
    static constexpr uint32_t kIdent[2] = {0xB0C5E11E, 0x2A7D4F03};
    static PluginClass::ClassDescC& descriptor();
    // Values of the "Style" parameter.
    enum Style : int32_t { kOutline = 0, kCrossed = 1, kCircle = 2 };

    ExampleBoxC();
    explicit ExampleBoxC(EditableObjC* master);
    ~ExampleBoxC() override;

    BaseObjC* create() override;
    EditableObjC* create_restore_copy(EditableObjC* master) override;
    void restore(EditableObjC* source) override;
    int save(ChunkWriterC* writer) override;
    int load(ChunkReaderC* reader) override;

    int group_count() override;
    ParamGroupBaseC* group_at(int index) override;
    ClassIdentC get_class_ident() override;
    const char* get_class_name() override;
    void set_default_file(int32_t time, FileRefC* handle) override;
    ParameterC* get_default_param(int32_t kind) override;
    int32_t hit_test(const Vec2C& point) override;
    void draw(int32_t local_time) override;
    void get_bounding_box(Box2C& box) override;
    Affine2C get_transform() override;

    // What the last draw evaluated.
    const RgbaC& drawn_colour() const { return drawn_colour_; }
    int32_t drawn_style() const { return drawn_style_; }
    int32_t drawn_picture_time() const { return drawn_picture_time_; }
    FileRefC* drawn_picture() const { return drawn_picture_; }

private:
    ParamGroupC* transform_ = nullptr;
    ParamGroupC* attributes_ = nullptr;
    Vector2ParamC* position_ = nullptr;
    Vector2ParamC* scale_ = nullptr;
    Vector2ParamC* size_ = nullptr;
    ColorParamC* colour_ = nullptr;
    IntParamC* style_ = nullptr;
    FloatParamC* opacity_ = nullptr;
    FileParamC* picture_ = nullptr;

    Box2C box_;
    Affine2C transform_matrix_;
    RgbaC drawn_colour_;
    int32_t drawn_style_ = 0;
    FileRefC* drawn_picture_ = nullptr;
    int32_t drawn_picture_time_ = 0;
};
