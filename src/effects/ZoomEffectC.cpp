#include "effects/ZoomEffectC.h"

#include <algorithm>
#include <cmath>

#include "demosystem/DemoInterfaceC.h"
#include "demosystem/DeviceSetC.h"
#include "demosystem/FileRefC.h"
#include "demosystem/GraphicsViewportC.h"
#include "effects/ZoomImagesC.h"
#include "image/Bitmap.h"
#include "model/ColorParamC.h"
#include "model/FileParamC.h"
#include "model/FloatParamC.h"
#include "model/IntParamC.h"
#include "model/ParamGroupC.h"
#include "model/Vector2ParamC.h"
#include "platform/GLHeaders.h"
#include "support/TextureMemory.h"

namespace {

const ClassIdentC kOpenGLDevice(0, 0x2710);

const PluginClass::ClassInfo kInfo = {
    .create = &PluginClass::create_instance<ZoomEffectC>,
    .kind = PluginClass::kKindEffect,
    .ident = {0xC59B173A, 0x7505430F},
    .family = {0, 0x1000000},
    .name = "Image-zoom effect",
    .description = "Image-zoom effect v0.2 (Aug  7 2003)",
    .author = "The Velkaram developers",
    .copyright_line = "Copyright (c) 2003-2024 the Velkaram developers",
    .web_address = "https://velkaram.example.org/",
    .help_page = "res://ombzoom_help.html",
    .extensions = nullptr,
    .needed_drivers = &kOpenGLDevice,
    .needed_driver_count = 1,
};

constexpr uint32_t kVersion = 2;
// 1 / (e^0.5 - 1): the size factor runs from 1 at f = 0 to 2 at f = 1.
constexpr double kGrowth = 1.541494;

void quad(float q) {
    glBegin(GL_QUADS);
    glTexCoord2f(0.0f, 0.0f);
    glVertex3f(-q, -q, 0.0f);
    glTexCoord2f(0.0f, 1.0f);
    glVertex3f(-q, q, 0.0f);
    glTexCoord2f(1.0f, 1.0f);
    glVertex3f(q, q, 0.0f);
    glTexCoord2f(1.0f, 0.0f);
    glVertex3f(q, -q, 0.0f);
    glEnd();
}

}  // namespace

PluginClass::ClassDescC& ZoomEffectC::descriptor() {
    static PluginClass::StaticClassDescC desc(kInfo);
    return desc;
}

ZoomEffectC::Plan ZoomEffectC::plan(float zoom, float last_zoom, int32_t count, bool loop, const int32_t held[2],
                                    float scale, float alpha) {
    Plan p;
    const int64_t n = std::max<int32_t>(count, 1);
    // A wild animated value must not reach the integer conversions.
    double z = std::isfinite(zoom) ? std::clamp(double(zoom), -1e15, 1e15) : 0.0;
    const int64_t d = zoom < last_zoom ? -1 : 1;
    int64_t v = int64_t(std::floor(z));
    int64_t w, x;
    if (loop) {
        v = ((v % n) + n) % n;
        w = (v + n - 1) % n;
        x = (v + d + n) % n;
    } else {
        if (v >= n) {
            v = n - 1;
            z = double(v) + 0.99999;
        } else if (v < 0) {
            v = 0;
            z = 0.0;
        }
        w = v - 1 < 0 ? -1 : v - 1;
        x = v + d;
        if (x >= n || x < 0) x = -1;
    }
    p.v = int32_t(v);
    p.w = int32_t(w);
    p.x = int32_t(x);
    p.f = float(z - std::floor(z));
    p.size = float(((std::exp(double(p.f) / 2.0) - 1.0) * kGrowth + 1.0) * double(scale));

    if (held[0] == p.v)
        p.v_slot = 0;
    else if (held[1] == p.v)
        p.v_slot = 1;
    else if (p.w < 0)
        p.v_slot = 0;
    else if (held[0] == p.w)
        p.v_slot = 1;
    else
        p.v_slot = 0;
    p.w_slot = 1 - p.v_slot;

    p.draw_w = p.w >= 0;
    p.v_alpha = p.draw_w ? p.f * alpha : alpha;
    p.w_alpha = alpha;
    return p;
}

ZoomEffectC::ZoomEffectC() : decompressor_(new ImageDecompressor()) {
    transform_ = new ParamGroupC(this, "Transform", 0);
    position_ = transform_->add(
        new Vector2ParamC(transform_, "Position", Vec2C{0, 0}, 0, 129, true, Vec2C{0, 0}, Vec2C{0, 0}, 0.1f));
    scale_ = transform_->add(
        new Vector2ParamC(transform_, "Scale", Vec2C{1, 1}, 1, 33, true, Vec2C{0, 0}, Vec2C{0, 0}, 0.1f));
    attributes_ = new ParamGroupC(this, "Attributes", 1);
    zoom_ = attributes_->add(new FloatParamC(attributes_, "Zoom", 0.0f, 0, 1, true, 0.0f, 0.0f, 0.1f));
    zoom_scale_ = attributes_->add(new FloatParamC(attributes_, "Scale", 1.0f, 1, 33, true, 0.0f, 0.0f, 0.001f));
    rotate_ = attributes_->add(new FloatParamC(attributes_, "Rotate", 0.0f, 2, 65, true, 0.0f, 0.0f, 0.1f));
    colour_ = attributes_->add(new ColorParamC(attributes_, "Color", RgbaC{1, 1, 1, 1}, 3, 16, true));
    mode_ = attributes_->add(new IntParamC(attributes_, "Mode", 0, 4, 2, false, 0, 1, 1));
    mode_->add_label_text(0, "Single");
    mode_->add_label_text(1, "Loop");
    segments_ = attributes_->add(new IntParamC(attributes_, "Segments", 12, 5, 1, false, 1, 100, 1));
    file_ = attributes_->add(
        new FileParamC(attributes_, "File", FamilyIdentC(), ZoomImagesC::class_id(), 6, 8, false));
}

ZoomEffectC::ZoomEffectC(EditableObjC* master) : DemoEffectC(master) {}

ZoomEffectC::~ZoomEffectC() {
    if (is_restore_copy()) return;
    delete_textures();
    delete decompressor_;
    transform_->release();
    attributes_->release();
}

BaseObjC* ZoomEffectC::create() { return new ZoomEffectC(); }
EditableObjC* ZoomEffectC::create_restore_copy(EditableObjC* master) { return new ZoomEffectC(master); }

void ZoomEffectC::restore(EditableObjC* source) {
    auto* s = static_cast<ZoomEffectC*>(source);
    if (s && s != this) {
        transform_ = s->transform_;
        attributes_ = s->attributes_;
        position_ = s->position_;
        scale_ = s->scale_;
        zoom_ = s->zoom_;
        zoom_scale_ = s->zoom_scale_;
        rotate_ = s->rotate_;
        colour_ = s->colour_;
        mode_ = s->mode_;
        segments_ = s->segments_;
        file_ = s->file_;
        decompressor_ = s->decompressor_;
        last_zoom_ = s->last_zoom_;
        slots_[0] = s->slots_[0];
        slots_[1] = s->slots_[1];
        texture_bytes_ = s->texture_bytes_;
        texture_item_ = s->texture_item_;
        texture_width_ = s->texture_width_;
        texture_height_ = s->texture_height_;
    }
    DemoEffectC::restore(source);
}

int ZoomEffectC::save(ChunkWriterC* writer) { return save_with_groups(writer, kVersion); }
int ZoomEffectC::load(ChunkReaderC* reader) { return load_with_groups(reader, kVersion); }

ParamGroupBaseC* ZoomEffectC::group_at(int index) {
    return index == 0 ? transform_ : index == 1 ? attributes_ : nullptr;
}

void ZoomEffectC::set_default_file(int32_t time, FileRefC* handle) { file_->set_file(time, handle); }

ParameterC* ZoomEffectC::get_default_param(int32_t kind) {
    if (kind == kPositionParam) return position_;
    if (kind == kScaleParam) return scale_;
    return nullptr;
}

int32_t ZoomEffectC::initialise(int32_t reason, DemoInterfaceC* demo) {
    DemoEffectC::initialise(reason, demo);
    DeviceSetC* devices = demo ? demo->get_device_set() : nullptr;
    if ((reason == 2 || reason == 3) && devices && devices->find_by_class(kOpenGLDevice)) delete_textures();
    return 0;
}

void ZoomEffectC::delete_textures() {
    for (Slot& slot : slots_) {
        if (slot.texture) glDeleteTextures(1, &slot.texture);
        slot = Slot{};
    }
    vexcode::subtract_texture_memory(texture_bytes_);
    texture_bytes_ = 0;
    texture_item_ = nullptr;
    texture_width_ = texture_height_ = 0;
}

void ZoomEffectC::create_textures(ZoomImagesC& item) {
    const int32_t w = item.picture_width(), h = item.picture_height();
    // A failure leaves no output; the textures are made all the same and the pictures
    // then fail to decode.
    decompressor_->reset();
    decompressor_->prepare(item.largest_file_size(), w, h, nullptr);
    const vexcode::Bitmap* output = decompressor_->output();
    const bool fits = output && output->width() == w && output->height() == h;
    for (Slot& slot : slots_) {
        glGenTextures(1, &slot.texture);
        glBindTexture(GL_TEXTURE_2D, slot.texture);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, fits ? output->pixels() : nullptr);
        slot.picture = -1;
    }
    texture_bytes_ = w * h * 8;
    vexcode::add_texture_memory(texture_bytes_);
    texture_item_ = &item;
    texture_width_ = w;
    texture_height_ = h;
}

void ZoomEffectC::load_slot(Slot& slot, ZoomImagesC& item, int32_t index) {
    const std::string& name = item.files()[size_t(index)];
    // A picture that cannot be decoded (another size, damaged) leaves the slot as it was.
    if (!decompressor_->request(name.c_str(), index, item.file_source(), 1, true)) return;
    glBindTexture(GL_TEXTURE_2D, slot.texture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, texture_width_, texture_height_, GL_RGBA, GL_UNSIGNED_BYTE,
                    decompressor_->output()->pixels());
    slot.picture = index;
}

void ZoomEffectC::draw(int32_t t) {
    DemoInterfaceC* demo = demo_interface();
    if (!demo) return;
    FileRefC* handle = nullptr;
    int32_t local = 0;
    file_->get_file_and_time(t, handle, local);
    ImportedItemC* imported = handle ? handle->get_item() : nullptr;
    ZoomImagesC* item = imported && imported->get_class_ident() == ZoomImagesC::class_id()
                            ? static_cast<ZoomImagesC*>(imported)
                            : nullptr;
    float w = 256.0f, h = 256.0f;
    if (item) {
        item->evaluate(local);
        w = float(item->picture_width());
        h = float(item->picture_height());
    }
    transform_matrix_ = Affine2C::scale(scale_->value_at(t)).followed_by(Affine2C::translate(position_->value_at(t)));
    const Vec2C a = transform_matrix_.apply(Vec2C{-w / 2, -h / 2});
    const Vec2C b = transform_matrix_.apply(Vec2C{w / 2, h / 2});
    box_ = Box2C(std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y));
    // Without pictures (an item loaded without its files) there is nothing to show.
    if (!item || item->files().empty() || !item->file_source()) return;

    DeviceSetC* devices = demo->get_device_set();
    DeviceIfaceC* device = devices ? devices->find_by_class(kOpenGLDevice) : nullptr;
    auto* viewport = static_cast<GraphicsViewportC*>(device ? device->query_interface(family::kViewport) : nullptr);
    if (!viewport) return;
    viewport->set_perspective(box_, 90.0f, 1.0f, 0.1f, 1000.0f);

    const float zoom = zoom_->value_at(t);
    const float scale = zoom_scale_->value_at(t);
    const float rotate = rotate_->value_at(t);
    const RgbaC colour = colour_->value_at(t);
    const int32_t mode = mode_->value_at(t);
    const int32_t segments = segments_->value_at(t);
    const int32_t count = int32_t(item->files().size());

    if (slots_[0].texture &&
        (item->picture_width() != texture_width_ || item->picture_height() != texture_height_))
        delete_textures();
    if (!slots_[0].texture) create_textures(*item);
    if (texture_item_ != item) {
        // Another sequence: its picture numbers mean other pictures, and it may hold
        // larger files.
        decompressor_->reset();
        decompressor_->prepare(item->largest_file_size(), item->picture_width(), item->picture_height(), nullptr);
        slots_[0].picture = slots_[1].picture = -1;
        texture_item_ = item;
    }

    const int32_t held[2] = {slots_[0].picture, slots_[1].picture};
    const Plan p = plan(zoom, last_zoom_, count, mode != 0, held, scale, colour.a);
    last_zoom_ = zoom;
    last_plan_ = p;

    Slot& v_slot = slots_[p.v_slot];
    Slot& w_slot = slots_[p.w_slot];
    if (v_slot.picture != p.v) load_slot(v_slot, *item, p.v);
    if (p.w >= 0 && w_slot.picture != p.w)
        load_slot(w_slot, *item, p.w);
    else if (p.x >= 0)
        decompressor_->request(item->files()[size_t(p.x)].c_str(), p.x, item->file_source(), segments, false);

    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_TEXTURE_2D);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glTranslatef(0.0f, 0.0f, -1.0f);
    glRotatef(rotate, 0.0f, 0.0f, 1.0f);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    if (p.draw_w) {
        glBindTexture(GL_TEXTURE_2D, w_slot.texture);
        glColor4f(colour.r, colour.g, colour.b, p.w_alpha);
        quad(2.0f * p.size);
    }
    glBindTexture(GL_TEXTURE_2D, v_slot.texture);
    glColor4f(colour.r, colour.g, colour.b, p.v_alpha);
    quad(p.size);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_BLEND);
}
