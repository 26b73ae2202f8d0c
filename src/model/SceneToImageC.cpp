#include "model/SceneToImageC.h"

#include <cstdio>

#include "demosystem/ChunkLoop.h"
#include "demosystem/DemoInterfaceC.h"
#include "demosystem/FileRefC.h"
#include "demosystem/GraphicsBufferC.h"
#include "demosystem/GraphicsDeviceC.h"
#include "demosystem/GraphicsViewportC.h"
#include "model/ChunkFields.h"
#include "model/DemoSceneC.h"
#include "model/FrameWalk.h"
#include "model/SceneItemC.h"
#include "model/SceneNesting.h"
#include "model/SharedBufferC.h"

namespace {

const PluginClass::ClassInfo kInfo = {
    .create = &PluginClass::create_instance<SceneToImageC>,
    .kind = PluginClass::kKindImageBuiltin,
    .ident = {0, 0xC},
    .family = {0, 0x2000001},
    .name = "Scene to Image",
    .description = "Scene to Image",
    .author = "Velkaram developers",
    .copyright_line = "Copyright (c) Velkaram developers",
    .web_address = "",
    .help_page = "help://scene_to_image.html",
    .extensions = nullptr,
    .needed_drivers = nullptr,
    .needed_driver_count = 0,
};

constexpr uint32_t kFieldsChunk = 0x1000;

}  // namespace

PluginClass::ClassDescC& SceneToImageC::descriptor() {
    static PluginClass::StaticClassDescC desc(kInfo);
    return desc;
}

SceneToImageC::~SceneToImageC() {
    if (!is_restore_copy()) release_own_buffer();
}

BaseObjC* SceneToImageC::create() { return new SceneToImageC(); }
EditableObjC* SceneToImageC::create_restore_copy(EditableObjC* master) { return new SceneToImageC(master); }

void SceneToImageC::copy(EditableObjC* source) {
    auto* s = static_cast<SceneToImageC*>(source);
    if (!s || s == this) return;
    scene_ = s->scene_;
    buffer_handle_ = s->buffer_handle_;
    name_ = s->name_;
    release_own_buffer();
    last_time_ = kRenderNext;
    update_own_buffer();
}

void SceneToImageC::restore(EditableObjC* source) {
    auto* s = static_cast<SceneToImageC*>(source);
    if (s && s != this) {
        scene_ = s->scene_;
        buffer_handle_ = s->buffer_handle_;
        name_ = s->name_;
        if (is_restore_copy()) own_buffer_ = s->own_buffer_;
    }
    if (!is_restore_copy()) {
        update_own_buffer();
        last_time_ = kRenderNext;
    }
    ImageItemC::restore(source);
}

void SceneToImageC::set_flag(bool value) {
    ImageItemC::set_flag(value);
    if (value) update_own_buffer();
}

int32_t SceneToImageC::notify_changed(EditableObjC* changed) {
    if (changed && changed->get_base_type() == FamilyIdentC(1, 3)) {
        if (changed == buffer_handle_) update_own_buffer();
        if (changed == scene_ || changed == buffer_handle_) last_time_ = kRenderNext;
    }
    return ImageItemC::notify_changed(changed);
}

int SceneToImageC::save(ChunkWriterC* writer) {
    if (int r = writer->start_chunk(kFieldsChunk, 2)) return r;
    if (int r = write_name(writer, name_.c_str())) return r;
    if (int r = write_int32(writer, scene_ ? writer->file_number(scene_) : -1)) return r;
    if (int r = write_int32(writer, buffer_handle_ ? writer->file_number(buffer_handle_) : -1)) return r;
    return writer->finish_chunk();
}

int SceneToImageC::load(ChunkReaderC* reader) {
    return load_chunk_loop(reader, [&](uint32_t ident, uint32_t version) -> int {
        if (ident != kFieldsChunk || (version != 1 && version != 2)) return kChunkOk;
        if (int r = read_string(reader, name_)) return r;
        int32_t scene_number = -1, buffer_number = -1;
        if (int r = read_int32(reader, scene_number)) return r;
        if (version == 2)
            if (int r = read_int32(reader, buffer_number)) return r;
        scene_ = nullptr;
        buffer_handle_ = nullptr;
        if (scene_number != -1) reader->add_ref_fixup(&scene_, scene_number);
        if (buffer_number != -1) reader->add_ref_fixup(&buffer_handle_, buffer_number);
        return kChunkOk;
    });
}

bool SceneToImageC::create_empty(DemoInterfaceC* demo) {
    ImageItemC::initialise(0, demo);
    update_own_buffer();
    return true;
}

int32_t SceneToImageC::initialise(int32_t reason, DemoInterfaceC* demo) {
    ImageItemC::initialise(reason, demo);
    if (reason == 1) {
        update_own_buffer();
        last_time_ = kRenderNext;
    }
    if (reason == 2 || reason == 3) release_own_buffer();
    return 0;
}

int32_t SceneToImageC::get_reference_count() { return (scene_ ? 1 : 0) + (buffer_handle_ ? 1 : 0); }

FileRefC* SceneToImageC::get_reference(int32_t index) {
    if (index == 0) return scene_ ? scene_ : buffer_handle_;
    if (index == 1 && scene_) return buffer_handle_;
    return nullptr;
}

SceneItemC* SceneToImageC::scene_item() const {
    // The handle numbers come from the document: their items may be of any class.
    return scene_ ? dynamic_cast<SceneItemC*>(scene_->get_item()) : nullptr;
}

SharedBufferC* SceneToImageC::shared_item() const {
    return buffer_handle_ ? dynamic_cast<SharedBufferC*>(buffer_handle_->get_item()) : nullptr;
}

const char* SceneToImageC::get_info() {
    char text[64];
    std::snprintf(text, sizeof text, "%d x %d", int(get_width()), int(get_height()));
    info_ = text;
    return info_.c_str();
}

int32_t SceneToImageC::get_duration() {
    SceneItemC* item = scene_item();
    return item ? item->get_scene()->get_length() : 0;
}

float SceneToImageC::range_end() {
    SceneItemC* item = scene_item();
    return item ? item->range_end() : 0.0f;
}

float SceneToImageC::get_width() {
    SceneItemC* item = scene_item();
    return item ? float(item->get_scene()->get_width()) : 0.0f;
}

float SceneToImageC::get_height() {
    SceneItemC* item = scene_item();
    return item ? float(item->get_scene()->get_height()) : 0.0f;
}

GraphicsBufferC* SceneToImageC::target_buffer() {
    if (buffer_handle_) {
        SharedBufferC* shared = shared_item();
        return shared ? shared->get_buffer() : nullptr;
    }
    return own_buffer_;
}

void SceneToImageC::bind_texture(DeviceIfaceC* device, uint32_t flags) {
    if (GraphicsBufferC* buffer = target_buffer()) buffer->bind_texture(device, flags);
}

void SceneToImageC::set_scene(FileRefC* handle) {
    scene_ = handle;
    last_time_ = kRenderNext;
    update_own_buffer();
}

void SceneToImageC::set_shared_buffer(FileRefC* handle) {
    buffer_handle_ = handle;
    last_time_ = kRenderNext;
    update_own_buffer();
}

int32_t SceneToImageC::nearest_power_of_two(int32_t n) {
    if (n <= 0) return 0;
    int64_t b = 1;
    while (b < n) b <<= 1;
    const int64_t half = b / 2;
    return int32_t(n - half < (b - n) / 2 ? half : b);
}

void SceneToImageC::update_own_buffer() {
    if (is_restore_copy() || !demo_interface()) return;
    if (buffer_handle_) {
        release_own_buffer();
        return;
    }
    SceneItemC* item = scene_item();
    if (!item) return;
    const int32_t w = nearest_power_of_two(item->get_scene()->get_width());
    const int32_t h = nearest_power_of_two(item->get_scene()->get_height());
    if (own_buffer_) {
        auto* v = static_cast<GraphicsViewportC*>(own_buffer_->query_interface(family::kViewport));
        if (v && v->get_width() == w && v->get_height() == h) return;
    }
    GraphicsDeviceC* device = nullptr;
    GraphicsViewportC* viewport = nullptr;
    if (!scene_nesting::find_device(demo_interface(), device, viewport)) return;
    if (w <= 0 || h <= 0 || w > SharedBufferC::kMaxSide || h > SharedBufferC::kMaxSide) {
        release_own_buffer();
        return;
    }
    if (!own_buffer_) own_buffer_ = device->create_buffer();
    if (own_buffer_ && !own_buffer_->init(GraphicsBufferC::kModeTexture, w, h)) release_own_buffer();
}

void SceneToImageC::release_own_buffer() {
    if (own_buffer_) own_buffer_->release();
    own_buffer_ = nullptr;
}

void SceneToImageC::evaluate(int32_t a) {
    if (!demo_interface()) return;
    if (a == last_time_) return;
    last_time_ = a;
    SceneItemC* item = scene_item();
    if (!item) return;
    DemoSceneC* scene = item->get_scene();
    if (buffer_handle_)
        if (SharedBufferC* shared = shared_item()) shared->evaluate(a);
    GraphicsBufferC* buffer = target_buffer();
    if (!buffer) return;
    GraphicsDeviceC* device = nullptr;
    GraphicsViewportC* unused = nullptr;
    if (!scene_nesting::find_device(demo_interface(), device, unused)) return;
    if (scene->get_width() <= 0 || scene->get_height() <= 0) return;
    scene_nesting::Guard guard;
    if (!guard.entered()) return;

    GraphicsBufferC* previous = device->set_render_target(buffer);
    // A buffer without a surface (a failed or lost one) has no pixels to draw into.
    auto* viewport = static_cast<GraphicsViewportC*>(device->query_interface(family::kViewport));
    if (!viewport || viewport->get_width() <= 0 || viewport->get_height() <= 0) {
        device->set_render_target(previous);
        return;
    }
    ++renders_;
    const Box2C saved_layout = viewport->get_layout_rect();
    const Box2C saved_view = viewport->get_view_rect();
    const Box2C area(0.0f, 0.0f, float(scene->get_width()), float(scene->get_height()));
    viewport->set_layout_rect(area);
    viewport->set_view_rect(area);
    viewport->set_pixel_aspect((float(scene->get_height()) / float(scene->get_width())) /
                               (float(viewport->get_height()) / float(viewport->get_width())));
    device->begin_draw();
    device->clear(GraphicsDeviceC::kClearColour | GraphicsDeviceC::kClearDepth | GraphicsDeviceC::kClearStencil,
                  scene->get_background(), 1.0f, 0);
    device->push_state();
    draw_frame(*scene, scene_nesting::wrap_time(a, scene->get_length()));
    device->pop_state();
    viewport->set_layout_rect(saved_layout);
    viewport->set_view_rect(saved_view);
    viewport->set_pixel_aspect(1.0f);
    device->end_draw();
    device->flush();
    device->set_render_target(previous);
}
