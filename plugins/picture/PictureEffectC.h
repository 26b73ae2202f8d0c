#pragma once

#include <cstdint>

#include "demosystem/RgbaC.h"
#include "demosystem/StaticClassDescC.h"
#include "model/DemoEffectC.h"

class ColorParamC;
class FileParamC;
class FloatParamC;
class ImageItemC;
class IntParamC;
class ParamGroupC;
class Vector2ParamC;

// "Picture": an imported picture drawn in a box, so that a demo can show a logo or a
// photograph without a 3D scene. "Transform" places it (position, scale, rotation in
// degrees, counter-clockwise, about the box's centre); "Attributes" choose the
// picture, the box's size (0 x 0: the picture's own size in layout units, one unit a
// pixel), a tint, the opacity and how it blends with what is drawn below. Each draw
// evaluates every parameter at the local time and keeps the box, which hit testing
// and the bounding box answer from.
class PictureEffectC : public DemoEffectC {
public:
    static constexpr uint32_t kIdent[2] = {0x9C7E2A41, 0x51D0B3E6};
    static PluginClass::ClassDescC& descriptor();
    // Values of the "Blending" parameter.
    enum Blending : int32_t { kNormal = 0, kAdd = 1, kMultiply = 2 };

    PictureEffectC();
    explicit PictureEffectC(EditableObjC* master);
    ~PictureEffectC() override;

    BaseObjC* create() override;
    EditableObjC* create_restore_copy(EditableObjC* master) override;
    void restore(EditableObjC* source) override;
    int save(ChunkWriterC* writer) override;
    int load(ChunkReaderC* reader) override;

    int group_count() override { return 2; }
    ParamGroupBaseC* group_at(int index) override;
    ClassIdentC get_class_ident() override { return ClassIdentC(kIdent[0], kIdent[1]); }
    const char* get_class_name() override;
    void set_default_file(int32_t time, FileRefC* handle) override;
    ParameterC* get_default_param(int32_t kind) override;
    int32_t hit_test(const Vec2C& point) override;
    void draw(int32_t local_time) override;
    void get_bounding_box(Box2C& box) override { box = box_; }
    Affine2C get_transform() override { return transform_matrix_; }

private:
    // The picture the file parameter names at the time, when it is a picture.
    ImageItemC* picture_at(int32_t local_time);

    ParamGroupC* transform_ = nullptr;
    ParamGroupC* attributes_ = nullptr;
    Vector2ParamC* position_ = nullptr;
    Vector2ParamC* scale_ = nullptr;
    FloatParamC* rotation_ = nullptr;
    FileParamC* picture_ = nullptr;
    Vector2ParamC* size_ = nullptr;
    ColorParamC* colour_ = nullptr;
    FloatParamC* opacity_ = nullptr;
    IntParamC* blending_ = nullptr;

    Box2C box_;                 // the turned box's bounds in layout units
    Vec2C corners_[4];          // the turned box, counter-clockwise from its lower left
    Affine2C transform_matrix_;
};
