#include "model/SharedBufferC.h"

#include <cstdio>

#include "demosystem/ChunkLoop.h"
#include "demosystem/DemoInterfaceC.h"
#include "demosystem/DeviceSetC.h"
#include "demosystem/GraphicsBufferC.h"
#include "demosystem/GraphicsDeviceC.h"
#include "model/ChunkFields.h"

namespace {

const PluginClass::ClassInfo kInfo = {
    .create = &PluginClass::create_instance<SharedBufferC>,
    .kind = PluginClass::kKindImageBuiltin,
    .ident = {0, 0xD},
    .family = {0, 0x2000001},
    .name = "Shared Buffer",
    .description = "Shared Buffer",
    .author = "Velkaram developers",
    .copyright_line = "Copyright (c) Velkaram developers",
    .web_address = "",
    .help_page = "help://shared_buffer.html",
    .extensions = nullptr,
    .needed_drivers = nullptr,
    .needed_driver_count = 0,
};

constexpr uint32_t kFieldsChunk = 0x1000;

}  // namespace

PluginClass::ClassDescC& SharedBufferC::descriptor() {
    static PluginClass::StaticClassDescC desc(kInfo);
    return desc;
}

SharedBufferC::~SharedBufferC() {
    if (!is_restore_copy()) release_buffer();
}

BaseObjC* SharedBufferC::create() { return new SharedBufferC(); }
EditableObjC* SharedBufferC::create_restore_copy(EditableObjC* master) { return new SharedBufferC(master); }

void SharedBufferC::copy(EditableObjC* source) {
    auto* s = static_cast<SharedBufferC*>(source);
    if (!s || s == this) return;
    name_ = s->name_;
    width_ = s->width_;
    height_ = s->height_;
    // The copy gets a buffer of its own.
    release_buffer();
    create_buffer();
}

void SharedBufferC::restore(EditableObjC* source) {
    auto* s = static_cast<SharedBufferC*>(source);
    if (s && s != this) {
        name_ = s->name_;
        width_ = s->width_;
        height_ = s->height_;
        if (is_restore_copy()) buffer_ = s->buffer_;
    }
    if (!is_restore_copy()) create_buffer();
    ImageItemC::restore(source);
}

void SharedBufferC::set_flag(bool value) {
    ImageItemC::set_flag(value);
    if (value) create_buffer();
}

int SharedBufferC::save(ChunkWriterC* writer) {
    if (int r = writer->start_chunk(kFieldsChunk, 1)) return r;
    if (int r = write_name(writer, name_.c_str())) return r;
    if (int r = write_int32(writer, width_)) return r;
    if (int r = write_int32(writer, height_)) return r;
    return writer->finish_chunk();
}

int SharedBufferC::load(ChunkReaderC* reader) {
    return load_chunk_loop(reader, [&](uint32_t ident, uint32_t version) -> int {
        if (ident != kFieldsChunk || version != 1) return kChunkOk;
        if (int r = read_string(reader, name_)) return r;
        if (int r = read_int32(reader, width_)) return r;
        return read_int32(reader, height_);
    });
}

bool SharedBufferC::create_empty(DemoInterfaceC* demo) {
    name_ = "Shared Buffer";
    ImageItemC::initialise(0, demo);
    return true;
}

int32_t SharedBufferC::initialise(int32_t reason, DemoInterfaceC* demo) {
    ImageItemC::initialise(reason, demo);
    if (reason == 1) create_buffer();
    if (reason == 2 || reason == 3) release_buffer();
    return 0;
}

const char* SharedBufferC::get_info() {
    char text[64] = "";
    if (buffer_) std::snprintf(text, sizeof text, "%d x %d", int(width_), int(height_));
    info_ = text;
    return info_.c_str();
}

void SharedBufferC::evaluate(int32_t) {
    if (pending_) create_buffer();
}

void SharedBufferC::bind_texture(DeviceIfaceC* device, uint32_t flags) {
    if (buffer_) buffer_->bind_texture(device, flags);
}

GraphicsBufferC* SharedBufferC::get_buffer() { return buffer_; }

void SharedBufferC::set_size(int32_t width, int32_t height) {
    if (width == width_ && height == height_) return;
    width_ = width;
    height_ = height;
    release_buffer();
    pending_ = true;
}

void SharedBufferC::create_buffer() {
    if (is_restore_copy() || !demo_interface()) return;
    pending_ = false;
    if (buffer_) return;
    if (width_ <= 0 || height_ <= 0 || width_ > kMaxSide || height_ > kMaxSide) return;
    DeviceSetC* devices = demo_interface()->get_device_set();
    auto* device = static_cast<GraphicsDeviceC*>(devices ? devices->find_by_family(family::kGraphicsDevice) : nullptr);
    if (!device) return;
    buffer_ = device->create_buffer();
    if (buffer_ && !buffer_->init(GraphicsBufferC::kModeTexture, width_, height_)) release_buffer();
}

void SharedBufferC::release_buffer() {
    if (buffer_) buffer_->release();
    buffer_ = nullptr;
}
