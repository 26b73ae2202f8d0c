#include "effects/LWPlayerEffectC.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>

#include "demosystem/DemoInterfaceC.h"
#include "demosystem/DeviceSetC.h"
#include "demosystem/FileRefC.h"
#include "demosystem/FrameTimeC.h"
#include "demosystem/GraphicsViewportC.h"
#include "effects/LWSceneItemC.h"
#include "engine/Camera.h"
#include "engine/PBuffer.h"
#include "engine/Scene.h"
#include "engine/TextureManager.h"
#include "model/ColorParamC.h"
#include "model/FileParamC.h"
#include "model/FloatParamC.h"
#include "model/IntParamC.h"
#include "model/ParamGroupC.h"
#include "model/Vector2ParamC.h"
#include "support/RuntimeException.h"

using vexcode::RuntimeException;

namespace {

const ClassIdentC kOpenGLDevice(0, 0x2710);

const PluginClass::ClassInfo kInfo = {
    .create = &PluginClass::create_instance<LWPlayerEffectC>,
    .kind = PluginClass::kKindEffect,
    .ident = {0xEA81B70A, 0x908F4741},
    .family = {0, 0x1000000},
    .name = "LW 3D Player",
    .description = "LightWave 3D Animation effect (Aug  7 2003)",
    .author = "The Velkaram developers",
    .copyright_line = "Copyright (c) 2003-2024 the Velkaram developers",
    .web_address = "https://velkaram.example.org/",
    .help_page = "res://ombrix_help.html",
    .extensions = nullptr,
    .needed_drivers = &kOpenGLDevice,
    .needed_driver_count = 1,
};

constexpr uint32_t kVersion = 2;

// The frame size the box takes without a scene to show.
constexpr float kEmptyWidth = 320.0f, kEmptyHeight = 240.0f;

// n moved by whole multiples of `span` (> 0) until low <= n <= high; it stays where it
// is when it is already there. Frame positions are far from the limits of a double's
// integers, so the division cannot lose whole steps that matter.
double wrap_into(double n, double low, double high, double span) {
    if (n > high) return n - span * std::ceil((n - high) / span);
    if (n < low) return n + span * std::ceil((low - n) / span);
    return n;
}

}  // namespace

PluginClass::ClassDescC& LWPlayerEffectC::descriptor() {
    static PluginClass::StaticClassDescC desc(kInfo);
    return desc;
}

double LWPlayerEffectC::map_frame(double k, int32_t first, int32_t last) {
    // A wild frame offset or clock gives the first frame, not a conversion overflow.
    if (!std::isfinite(k) || std::fabs(k) > 1e15) k = 0.0;
    double n = std::floor(k);
    const double f = k - n;
    if (first <= last) {
        n = first == last ? double(first) : wrap_into(n, first, last, double(last) - double(first));
        return n + f;
    }
    n = wrap_into(n, last, first, double(first) - double(last));
    // Mirrored inside the range, so that the frames stay between the two ends.
    return double(first) + double(last) - (n + f);
}

LWPlayerEffectC::LWPlayerEffectC() {
    transform_ = new ParamGroupC(this, "Transform", 0);
    position_ = transform_->add(
        new Vector2ParamC(transform_, "Position", Vec2C{0, 0}, 0, 129, true, Vec2C{0, 0}, Vec2C{0, 0}, 0.1f));
    pivot_ = transform_->add(
        new Vector2ParamC(transform_, "Pivot", Vec2C{0, 0}, 1, 769, true, Vec2C{0, 0}, Vec2C{0, 0}, 0.1f));
    scale_ = transform_->add(
        new Vector2ParamC(transform_, "Scale", Vec2C{1, 1}, 2, 33, true, Vec2C{0, 0}, Vec2C{0, 0}, 0.01f));
    attributes_ = new ParamGroupC(this, "Attributes", 1);
    camera_ = attributes_->add(new IntParamC(attributes_, "Camera", 0, 0, 2, true, 0, 1, 1));
    frame_offset_ =
        attributes_->add(new FloatParamC(attributes_, "Frame offset", 0.0f, 1, 1, true, 0.0f, 0.0f, 1.0f));
    near_plane_ =
        attributes_->add(new FloatParamC(attributes_, "Near plane", 0.01f, 2, 1, true, 0.001f, 10.0f, 0.01f));
    clear_ = attributes_->add(new IntParamC(attributes_, "Clear", 3, 3, 2, true, 0, 3, 1));
    clear_->add_label_text(0, "Off");
    clear_->add_label_text(1, "Z buffer");
    clear_->add_label_text(2, "Color buffer");
    clear_->add_label_text(3, "Both Z and Color");
    clear_color_ = attributes_->add(new ColorParamC(attributes_, "Clear Color", RgbaC{0, 0, 0, 1}, 4, 16, true));
    scene_ = attributes_->add(
        new FileParamC(attributes_, "Scene", FamilyIdentC(), LWSceneItemC::class_id(), 5, 8, false));
    textures_ = new ParamGroupC(this, "Textures", 2);
    for (int i = 0; i < 10; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "ID=%d", i);
        textures_->add(new FileParamC(textures_, name, FamilyIdentC(0, 0x2000001), ClassIdentC(), i, 8, true));
    }
}

LWPlayerEffectC::LWPlayerEffectC(EditableObjC* master) : DemoEffectC(master) {}

LWPlayerEffectC::~LWPlayerEffectC() {
    if (is_restore_copy()) return;
    transform_->release();
    attributes_->release();
    textures_->release();
}

BaseObjC* LWPlayerEffectC::create() { return new LWPlayerEffectC(); }
EditableObjC* LWPlayerEffectC::create_restore_copy(EditableObjC* master) { return new LWPlayerEffectC(master); }

void LWPlayerEffectC::restore(EditableObjC* source) {
    auto* s = static_cast<LWPlayerEffectC*>(source);
    if (s && s != this) {
        transform_ = s->transform_;
        attributes_ = s->attributes_;
        textures_ = s->textures_;
        position_ = s->position_;
        pivot_ = s->pivot_;
        scale_ = s->scale_;
        camera_ = s->camera_;
        frame_offset_ = s->frame_offset_;
        near_plane_ = s->near_plane_;
        clear_ = s->clear_;
        clear_color_ = s->clear_color_;
        scene_ = s->scene_;
        transform_matrix_ = s->transform_matrix_;
        box_ = s->box_;
        last_ = s->last_;
    }
    DemoEffectC::restore(source);
}

int LWPlayerEffectC::save(ChunkWriterC* writer) { return save_with_groups(writer, kVersion); }
int LWPlayerEffectC::load(ChunkReaderC* reader) { return load_with_groups(reader, kVersion); }

ParamGroupBaseC* LWPlayerEffectC::group_at(int index) {
    return index == 0 ? transform_ : index == 1 ? attributes_ : index == 2 ? textures_ : nullptr;
}

void LWPlayerEffectC::set_default_file(int32_t time, FileRefC* handle) { scene_->set_file(time, handle); }

ParameterC* LWPlayerEffectC::get_default_param(int32_t kind) {
    if (kind == kPositionParam) return position_;
    if (kind == kScaleParam) return scale_;
    if (kind == kPivotParam) return pivot_;
    return nullptr;
}

int32_t LWPlayerEffectC::hit_test(const Vec2C& point) { return box_.contains(point) ? 1 : 0; }

int32_t LWPlayerEffectC::initialise(int32_t reason, DemoInterfaceC* demo) {
    DemoEffectC::initialise(reason, demo);
    DeviceSetC* devices = demo ? demo->get_device_set() : nullptr;
    if (devices && devices->find_by_class(kOpenGLDevice)) vexcode::loadExtensions();
    return 0;
}

LWSceneItemC* LWPlayerEffectC::scene_item(int32_t time, int32_t& local) {
    FileRefC* handle = nullptr;
    local = 0;
    scene_->get_file_and_time(time, handle, local);
    ImportedItemC* item = handle ? handle->get_item() : nullptr;
    return item && item->get_class_ident() == LWSceneItemC::class_id() ? static_cast<LWSceneItemC*>(item) : nullptr;
}

int32_t LWPlayerEffectC::notify_changed(EditableObjC* changed) {
    if (!is_restore_copy() && changed && changed == scene_) refresh_from_scene();
    return DemoEffectC::notify_changed(changed);
}

void LWPlayerEffectC::refresh_from_scene() {
    int32_t local = 0;
    LWSceneItemC* item = scene_item(0, local);
    vexcode::Scene* scene = item ? item->scene() : nullptr;
    clear_color_->set_value(0, RgbaC{0, 0, 0, 1});
    if (!scene) return;
    const int32_t count = scene->cameraCount();
    camera_->remove_all_labels();
    for (int32_t i = 0; i < count; ++i) camera_->add_label_text(i, scene->camera(i)->name());
    camera_->set_range(0, std::max(count - 1, 0));
    try {
        camera_->set_value(0, scene->currentCamera());
    } catch (const RuntimeException&) {
        // A scene without a selected camera keeps the choice as it is.
    }
    float red = 0, green = 0, blue = 0;
    int32_t mode = 0;
    scene->getClear(red, green, blue, mode);
    clear_color_->set_value(0, RgbaC{red, green, blue, 1.0f});
}

void LWPlayerEffectC::draw(int32_t t) {
    DemoInterfaceC* demo = demo_interface();
    if (!demo) return;
    last_ = LastDraw{};
    int32_t u = 0;
    LWSceneItemC* item = scene_item(t, u);
    vexcode::Scene* scene = item ? item->scene_to_draw() : nullptr;

    float fov = 0.0f, pixel_aspect = 1.0f, z_near = 0.0f, z_far = 0.0f;
    int32_t width = 0, height = 0;
    float seconds = 0.0f;
    try {
        float w = kEmptyWidth, h = kEmptyHeight;
        if (scene) {
            int32_t first = 0, last = 0;
            float fps = 0.0f;
            scene->getFrameRange(first, last, fps);
            FrameTimeC fallback;
            FrameTimeC* time_base = demo->get_time_base();
            const double k = (time_base ? time_base : &fallback)->from_ticks(u, double(fps)) +
                             double(frame_offset_->value_at(t));
            const double frame = map_frame(k, first, last);
            seconds = fps > 0.0f ? float(frame / double(fps)) : 0.0f;
            const int32_t cameras = scene->cameraCount();
            const int32_t camera = std::clamp(camera_->value_at(t), 0, std::max(cameras - 1, 0));
            scene->setCurrentCamera(camera);
            scene->currentCameraPerspective(seconds, fov, pixel_aspect, width, height, z_near, z_far);
            w = float(width);
            h = float(height);
            last_.frame = frame;
            last_.seconds = seconds;
            last_.camera = camera;
        }

        const Vec2C position = position_->value_at(t);
        const Vec2C pivot = pivot_->value_at(t);
        const Vec2C scale = scale_->value_at(t);
        transform_matrix_ = Affine2C::translate(pivot)
                                .followed_by(Affine2C::scale(scale))
                                .followed_by(Affine2C::translate(position));
        const Vec2C a = transform_matrix_.apply(Vec2C{-w / 2, -h / 2});
        const Vec2C b = transform_matrix_.apply(Vec2C{w / 2, h / 2});
        box_ = Box2C(std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y));
        if (!scene) {
            last_.frame = -1.0;
            return;
        }

        DeviceSetC* devices = demo->get_device_set();
        DeviceIfaceC* device = devices ? devices->find_by_class(kOpenGLDevice) : nullptr;
        auto* viewport =
            static_cast<GraphicsViewportC*>(device ? device->query_interface(family::kViewport) : nullptr);
        if (!viewport) return;
        const float g = scale.x == 0.0f || scale.y == 0.0f ? 1.0f : std::fabs(scale.x / scale.y);
        last_.aspect = g * pixel_aspect;
        viewport->set_perspective(box_, fov, g * pixel_aspect, near_plane_->value_at(t), z_far);
        const RgbaC colour = clear_color_->value_at(t);
        scene->setClear(colour.r, colour.g, colour.b, clear_->value_at(t));
        if (vexcode::TextureManager* textures = scene->textureManager()) textures->setFrame(t, device, textures_);
        scene->render(seconds);
    } catch (const RuntimeException& e) {
        // Shown once: without its scene the item draws nothing from now on.
        LWSceneItemC::show_error(e);
        if (item) item->drop_scene();
        last_ = LastDraw{};
    } catch (const std::bad_alloc&) {
        LWSceneItemC::show_error(RuntimeException(vexcode::SourceLoc{"OmbrixPlugin", 0}, "Out of memory!"));
        if (item) item->drop_scene();
        last_ = LastDraw{};
    }
}
