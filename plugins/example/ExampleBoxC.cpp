#include "ExampleBoxC.h"

#include <algorithm>

#include "demosystem/DemoInterfaceC.h"
#include "demosystem/DeviceSetC.h"
#include "demosystem/GraphicsGuiDrawC.h"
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
    style_ = attributes_->add(new IntParamC(attributes_, "Style", 0, 3, 2, true, 0, 2, 1));
    style_->add_label_text(kOutline, "Outline");
    style_->add_label_text(kCrossed, "Crossed");
    style_->add_label_text(kCircle, "Circle");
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
        style_ = s->style_;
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
    drawn_style_ = style_->value_at(local_time);
    picture_->get_file_and_time(local_time, drawn_picture_, drawn_picture_time_);

    // The marks go through the immediate drawing interface of the document's graphics
    // device; without one (before initialise, or in a tool) the effect only evaluates.
    DemoInterfaceC* demo = demo_interface();
    DeviceSetC* devices = demo ? demo->get_device_set() : nullptr;
    DeviceIfaceC* device = devices ? devices->find_by_family(family::kGraphicsDevice) : nullptr;
    DeviceIfaceC* gui_iface = device ? device->query_interface(family::kGuiDraw) : nullptr;
    if (!gui_iface) return;
    auto* gui = static_cast<GraphicsGuiDrawC*>(gui_iface);
    gui->begin_gui();
    gui->set_color(drawn_colour_);
    if (drawn_style_ == kCircle) {
        gui->draw_circle(box_.center(), std::min(box_.width(), box_.height()) * 0.5f);
    } else {
        gui->draw_box(box_.minimum, box_.maximum);
        if (drawn_style_ == kCrossed) {
            gui->draw_line(box_.minimum, box_.maximum);
            gui->draw_line(Vec2C{box_.minimum.x, box_.maximum.y}, Vec2C{box_.maximum.x, box_.minimum.y});
        }
    }
    gui->end_gui();
}

void ExampleBoxC::get_bounding_box(Box2C& box) { box = box_; }
Affine2C ExampleBoxC::get_transform() { return transform_matrix_; }
