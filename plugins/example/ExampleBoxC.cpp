#include "ExampleBoxC.h"

#include <algorithm>

#include "model/ColorParamC.h"
#include "model/FileParamC.h"
#include "model/FloatParamC.h"
#include "model/IntParamC.h"
#include "model/ParamGroupC.h"
#include "model/Vector2ParamC.h"

namespace {

const PluginClass::ClassInfo kInfo = {
    .create = &PluginClass::create_instance<ExampleBoxC>,
    .kind = PluginClass::kKindEffect,
    .ident = {ExampleBoxC::kIdent[0], ExampleBoxC::kIdent[1]},
    .family = {0, 0x1000000},
    .name = "Box effect",
    .description = "A coloured box placed, scaled and coloured by animated parameters",
    .author = "Velkaram developers",
    .copyright_line = "Copyright (c) Velkaram developers",
    .web_address = "https://velkaram.invalid/",
    .help_page = "",
    .extensions = nullptr,
    .needed_drivers = nullptr,
    .needed_driver_count = 0,
};

// The chunk version of the effect's three chunks.
constexpr uint32_t kVersion = 2;

}  // namespace

PluginClass::ClassDescC& ExampleBoxC::descriptor() {
    static PluginClass::StaticClassDescC desc(kInfo);
    return desc;
}

ExampleBoxC::ExampleBoxC() {
    transform_ = new ParamGroupC(this, "Transform", 0);
    position_ = transform_->add(
        new Vector2ParamC(transform_, "Position", Vec2C{0, 0}, 0, 129, true, Vec2C{0, 0}, Vec2C{0, 0}, 0.1f));
    scale_ = transform_->add(
        new Vector2ParamC(transform_, "Scale", Vec2C{1, 1}, 1, 33, true, Vec2C{0, 0}, Vec2C{0, 0}, 0.01f));
    attributes_ = new ParamGroupC(this, "Attributes", 1);
    size_ = attributes_->add(
        new Vector2ParamC(attributes_, "Size", Vec2C{64, 64}, 0, 1, true, Vec2C{0, 0}, Vec2C{4096, 4096}, 1.0f));
    colour_ = attributes_->add(new ColorParamC(attributes_, "Colour", RgbaC{1, 1, 1, 1}, 1, 16, true));
    opacity_ = attributes_->add(new FloatParamC(attributes_, "Opacity", 1.0f, 2, 2, true, 0.0f, 1.0f, 0.01f));
    corners_ = attributes_->add(new IntParamC(attributes_, "Corners", 0, 3, 2, true, 0, 2, 1));
    corners_->add_label_text(0, "Square");
    corners_->add_label_text(1, "Rounded");
    corners_->add_label_text(2, "Cut");
    picture_ = attributes_->add(
        new FileParamC(attributes_, "Picture", family::kImageImportable, ClassIdentC(), 4, 8, true));
}

ExampleBoxC::ExampleBoxC(EditableObjC* master) : DemoEffectC(master) {}

ExampleBoxC::~ExampleBoxC() {
    if (is_restore_copy()) return;
    transform_->release();
    attributes_->release();
}

BaseObjC* ExampleBoxC::create() { return new ExampleBoxC(); }
EditableObjC* ExampleBoxC::create_restore_copy(EditableObjC* master) { return new ExampleBoxC(master); }

void ExampleBoxC::restore(EditableObjC* source) {
    auto* s = static_cast<ExampleBoxC*>(source);
    if (s && s != this) {
        // The groups and parameters themselves: a restore copy shares them.
        transform_ = s->transform_;
        attributes_ = s->attributes_;
        position_ = s->position_;
        scale_ = s->scale_;
        size_ = s->size_;
        colour_ = s->colour_;
        opacity_ = s->opacity_;
        corners_ = s->corners_;
        picture_ = s->picture_;
    }
    DemoEffectC::restore(source);
}

int ExampleBoxC::save(ChunkWriterC* writer) { return save_with_groups(writer, kVersion); }
int ExampleBoxC::load(ChunkReaderC* reader) { return load_with_groups(reader, kVersion); }
int ExampleBoxC::group_count() { return 2; }

ParamGroupBaseC* ExampleBoxC::group_at(int index) {
    return index == 0 ? transform_ : index == 1 ? attributes_ : nullptr;
}

ClassIdentC ExampleBoxC::get_class_ident() { return ClassIdentC(kIdent[0], kIdent[1]); }
const char* ExampleBoxC::get_class_name() { return kInfo.name; }
void ExampleBoxC::set_default_file(int32_t time, FileRefC* handle) { picture_->set_file(time, handle); }

ParameterC* ExampleBoxC::get_default_param(int32_t kind) {
    if (kind == kPositionParam) return position_;
    if (kind == kScaleParam) return scale_;
    return nullptr;
}

int32_t ExampleBoxC::hit_test(const Vec2C& point) { return box_.contains(point) ? 1 : 0; }

void ExampleBoxC::draw(int32_t local_time) {
    const Vec2C position = position_->value_at(local_time);
    const Vec2C scale = scale_->value_at(local_time);
    const Vec2C size = size_->value_at(local_time);
    transform_matrix_ = Affine2C::scale(scale).followed_by(Affine2C::translate(position));
    const Vec2C half{size.x * 0.5f, size.y * 0.5f};
    const Vec2C corners[4] = {
        transform_matrix_.apply(Vec2C{-half.x, -half.y}), transform_matrix_.apply(Vec2C{half.x, -half.y}),
        transform_matrix_.apply(Vec2C{half.x, half.y}), transform_matrix_.apply(Vec2C{-half.x, half.y})};
    box_.minimum = box_.maximum = corners[0];
    for (const Vec2C& c : corners) {
        box_.minimum = Vec2C{std::min(box_.minimum.x, c.x), std::min(box_.minimum.y, c.y)};
        box_.maximum = Vec2C{std::max(box_.maximum.x, c.x), std::max(box_.maximum.y, c.y)};
    }
    drawn_colour_ = colour_->value_at(local_time);
    drawn_colour_.a *= opacity_->value_at(local_time);
    drawn_corners_ = corners_->value_at(local_time);
    picture_->get_file_and_time(local_time, drawn_picture_, drawn_picture_time_);
}

void ExampleBoxC::get_bounding_box(Box2C& box) { box = box_; }
Affine2C ExampleBoxC::get_transform() { return transform_matrix_; }
