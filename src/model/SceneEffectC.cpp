#include "model/SceneEffectC.h"

#include <algorithm>
#include <cmath>

#include "demosystem/DemoInterfaceC.h"
#include "demosystem/FileRefC.h"
#include "demosystem/GraphicsDeviceC.h"
#include "demosystem/GraphicsGuiDrawC.h"
#include "demosystem/GraphicsViewportC.h"
#include "model/DemoSceneC.h"
#include "model/FileParamC.h"
#include "model/FrameWalk.h"
#include "model/IntParamC.h"
#include "model/ParamGroupC.h"
#include "model/SceneItemC.h"
#include "model/SceneNesting.h"
#include "model/Vector2ParamC.h"

namespace {

const PluginClass::ClassInfo kInfo = {
    .create = &PluginClass::create_instance<SceneEffectC>,
    .kind = PluginClass::kKindEffect,
    .ident = {0, 0xA},
    .family = {0, 0x1000000},
    .name = "Scene Effect",
    .description = "Scene Effect",
    .author = "Velkaram developers",
    .copyright_line = "Copyright (c) Velkaram developers",
    .web_address = "",
    .help_page = "int://SceneEffect.html",
    .extensions = nullptr,
    .needed_drivers = nullptr,
    .needed_driver_count = 0,
};

// Unlike the other built-in effects, this one stores its chunks with version 1.
constexpr uint32_t kVersion = 1;

Box2C intersect(const Box2C& a, const Box2C& b) {
    Box2C r(std::max(a.minimum.x, b.minimum.x), std::max(a.minimum.y, b.minimum.y), std::min(a.maximum.x, b.maximum.x),
            std::min(a.maximum.y, b.maximum.y));
    // An empty overlap stays empty instead of turning inside out.
    if (r.maximum.x < r.minimum.x) r.maximum.x = r.minimum.x;
    if (r.maximum.y < r.minimum.y) r.maximum.y = r.minimum.y;
    return r;
}

}  // namespace

PluginClass::ClassDescC& SceneEffectC::descriptor() {
    static PluginClass::StaticClassDescC desc(kInfo);
    return desc;
}

SceneEffectC::SceneEffectC() {
    transform_ = new ParamGroupC(this, "Transform", 0);
    position_ = transform_->add(
        new Vector2ParamC(transform_, "Position", Vec2C{0, 0}, 0, 129, true, Vec2C{0, 0}, Vec2C{0, 0}, 0.1f));
    scale_ = transform_->add(
        new Vector2ParamC(transform_, "Scale", Vec2C{1, 1}, 1, 33, true, Vec2C{0, 0}, Vec2C{0, 0}, 0.01f));
    attributes_ = new ParamGroupC(this, "Attributes", 1);
    scene_ = attributes_->add(
        new FileParamC(attributes_, "Scene", FamilyIdentC(), SceneItemC::class_id(), 0, 8, true));
    clear_layout_ = attributes_->add(new IntParamC(attributes_, "Clear Layout", 1, 1, 2, true, 0, 1, 1));
    clear_layout_->add_label_text(0, "Off");
    clear_layout_->add_label_text(1, "On");
}

SceneEffectC::SceneEffectC(EditableObjC* master) : DemoEffectC(master) {}

SceneEffectC::~SceneEffectC() {
    if (is_restore_copy()) return;
    transform_->release();
    attributes_->release();
}

BaseObjC* SceneEffectC::create() { return new SceneEffectC(); }
EditableObjC* SceneEffectC::create_restore_copy(EditableObjC* master) { return new SceneEffectC(master); }

void SceneEffectC::restore(EditableObjC* source) {
    auto* s = static_cast<SceneEffectC*>(source);
    if (s && s != this) {
        transform_ = s->transform_;
        attributes_ = s->attributes_;
        position_ = s->position_;
        scale_ = s->scale_;
        scene_ = s->scene_;
        clear_layout_ = s->clear_layout_;
    }
    DemoEffectC::restore(source);
}

int SceneEffectC::save(ChunkWriterC* writer) { return save_with_groups(writer, kVersion); }
int SceneEffectC::load(ChunkReaderC* reader) { return load_with_groups(reader, kVersion); }

ParamGroupBaseC* SceneEffectC::group_at(int index) {
    return index == 0 ? transform_ : index == 1 ? attributes_ : nullptr;
}

void SceneEffectC::set_default_file(int32_t time, FileRefC* handle) { scene_->set_file(time, handle); }

ParameterC* SceneEffectC::get_default_param(int32_t kind) {
    if (kind == kPositionParam) return position_;
    if (kind == kScaleParam) return scale_;
    return nullptr;
}

int32_t SceneEffectC::hit_test(const Vec2C& p) {
    // Edges (c0, c3), (c1, c0), (c2, c1), (c3, c2).
    bool inside = false;
    for (int i = 0; i < 4; ++i) {
        const Vec2C& a = corners_[i];
        const Vec2C& b = corners_[(i + 3) % 4];
        if ((a.y <= p.y && p.y < b.y) || (b.y <= p.y && p.y < a.y)) {
            if (p.x < (b.x - a.x) * (p.y - a.y) / (b.y - a.y) + a.x) inside = !inside;
        }
    }
    return inside ? 1 : 0;
}

SceneItemC* SceneEffectC::scene_at(int32_t local_time, int32_t& child_time) {
    FileRefC* handle = nullptr;
    child_time = 0;
    scene_->get_file_and_time(local_time, handle, child_time);
    // The handle number comes from the document: its item may be of any class.
    return handle ? dynamic_cast<SceneItemC*>(handle->get_item()) : nullptr;
}

void SceneEffectC::draw(int32_t t) {
    if (!demo_interface()) return;
    const Vec2C position = position_->value_at(t);
    const Vec2C scale = scale_->value_at(t);
    const int32_t clear = clear_layout_->value_at(t);
    transform_matrix_ = Affine2C::scale(scale).followed_by(Affine2C::translate(position));

    int32_t g = 0;
    SceneItemC* item = scene_at(t, g);
    DemoSceneC* child = item ? item->get_scene() : nullptr;
    const Vec2C half = child ? Vec2C{float(child->get_width()) / 2, float(child->get_height()) / 2} : Vec2C{25, 25};
    const Vec2C quad[4] = {{-half.x, -half.y}, {half.x, -half.y}, {half.x, half.y}, {-half.x, half.y}};
    for (int i = 0; i < 4; ++i) corners_[i] = transform_matrix_.apply(quad[i]);
    box_.minimum = box_.maximum = corners_[0];
    for (const Vec2C& c : corners_) {
        box_.minimum = Vec2C{std::min(box_.minimum.x, c.x), std::min(box_.minimum.y, c.y)};
        box_.maximum = Vec2C{std::max(box_.maximum.x, c.x), std::max(box_.maximum.y, c.y)};
    }
    if (!child) return;
    GraphicsDeviceC* device = nullptr;
    GraphicsViewportC* viewport = nullptr;
    if (!scene_nesting::find_device(demo_interface(), device, viewport)) return;
    const float bw = std::fabs(box_.width()), bh = std::fabs(box_.height());
    if (bw == 0.0f || bh == 0.0f || child->get_width() == 0 || child->get_height() == 0) return;
    scene_nesting::Guard guard;
    if (!guard.entered()) return;

    // The layout rectangle is what the window shows; mapped into the child's units it
    // puts the child's (0, 0)-(width, height) exactly over the box. The view rectangle,
    // which clips, becomes the child's area within what the parent lets be seen.
    const Box2C saved_layout = viewport->get_layout_rect();
    const Box2C saved_view = viewport->get_view_rect();
    const float sx = float(child->get_width()) / bw, sy = float(child->get_height()) / bh;
    auto to_child = [&](const Vec2C& p) { return Vec2C{(p.x - box_.minimum.x) * sx, (p.y - box_.minimum.y) * sy}; };
    viewport->set_layout_rect(Box2C(to_child(saved_layout.minimum), to_child(saved_layout.maximum)));
    const Box2C child_area(0.0f, 0.0f, float(child->get_width()), float(child->get_height()));
    viewport->set_view_rect(intersect(child_area, Box2C(to_child(saved_view.minimum), to_child(saved_view.maximum))));

    if (clear == 1) {
        if (auto* gui = static_cast<GraphicsGuiDrawC*>(device->query_interface(family::kGuiDraw))) {
            gui->begin_gui();
            gui->fill_view(child->get_background());
            gui->end_gui();
        }
    }
    draw_frame(*child, scene_nesting::wrap_time(g, child->get_length()));

    viewport->set_layout_rect(saved_layout);
    viewport->set_view_rect(saved_view);
}
