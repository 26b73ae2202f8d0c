#include "effects/InfoEffectC.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

#include "demosystem/DemoInterfaceC.h"
#include "demosystem/DeviceSetC.h"
#include "demosystem/FixedFrameRate.h"
#include "demosystem/GraphicsViewportC.h"
#include "model/ParamGroupC.h"
#include "model/Vector2ParamC.h"
#include "platform/BitmapFont.h"
#include "platform/Clock.h"
#include "platform/GLHeaders.h"
#include "support/TextureMemory.h"

namespace {

const ClassIdentC kOpenGLDevice(0, 0x2710);

const PluginClass::ClassInfo kInfo = {
    .create = &PluginClass::create_instance<InfoEffectC>,
    .kind = PluginClass::kKindEffect,
    .ident = {0xE33034F5, 0xBC734B05},
    .family = {0, 0x1000000},
    .name = "Info",
    .description = "Information (Aug  7 2003)",
    .author = "The Velkaram developers",
    .copyright_line = "Copyright (c) 2003-2024 the Velkaram developers",
    .web_address = "https://velkaram.example.org/",
    .help_page = "res://info_help.html",
    .extensions = nullptr,
    .needed_drivers = &kOpenGLDevice,
    .needed_driver_count = 1,
};

constexpr uint32_t kVersion = 1;
constexpr int kFirstChar = 32;
constexpr int kListCount = 96;

}  // namespace

PluginClass::ClassDescC& InfoEffectC::descriptor() {
    static PluginClass::StaticClassDescC desc(kInfo);
    return desc;
}

void InfoEffectC::FrameRate::frame(uint32_t now) {
    ++frames;
    const uint32_t passed = now - measured_at;
    if (passed > 499) {
        per_second = float(double(frames) * 1000.0 / double(passed));
        measured_at = now;
        frames = 0;
    }
}

InfoEffectC::InfoEffectC() {
    transform_ = new ParamGroupC(this, "Transform", 0);
    position_ = transform_->add(
        new Vector2ParamC(transform_, "Position", Vec2C{0, 0}, 0, 129, true, Vec2C{0, 0}, Vec2C{0, 0}, 0.1f));
    rate_.measured_at = platform::milliseconds();
}

InfoEffectC::InfoEffectC(EditableObjC* master) : DemoEffectC(master) {}

InfoEffectC::~InfoEffectC() {
    if (is_restore_copy()) return;
    transform_->release();
    delete_lists();
}

BaseObjC* InfoEffectC::create() { return new InfoEffectC(); }
EditableObjC* InfoEffectC::create_restore_copy(EditableObjC* master) { return new InfoEffectC(master); }

void InfoEffectC::restore(EditableObjC* source) {
    auto* s = static_cast<InfoEffectC*>(source);
    if (s && s != this) {
        transform_ = s->transform_;
        position_ = s->position_;
    }
    DemoEffectC::restore(source);
}

int InfoEffectC::save(ChunkWriterC* writer) { return save_with_groups(writer, kVersion); }
int InfoEffectC::load(ChunkReaderC* reader) { return load_with_groups(reader, kVersion); }

ParamGroupBaseC* InfoEffectC::group_at(int index) { return index == 0 ? transform_ : nullptr; }

ParameterC* InfoEffectC::get_default_param(int32_t kind) { return kind == kPositionParam ? position_ : nullptr; }

void InfoEffectC::delete_lists() {
    if (font_base_) glDeleteLists(font_base_, kListCount);
    font_base_ = 0;
}

int32_t InfoEffectC::initialise(int32_t reason, DemoInterfaceC* demo) {
    DemoEffectC::initialise(reason, demo);
    DeviceSetC* devices = demo ? demo->get_device_set() : nullptr;
    if (!devices || !devices->find_by_class(kOpenGLDevice) || reason < 1 || reason > 4) return 0;
    if (reason == 2 || reason == 3) {
        delete_lists();
    } else if (!font_base_) {
        font_base_ = glGenLists(kListCount);
        // Without the face (or a stand-in) the lists stay empty and the box shows alone.
        std::unique_ptr<platform::BitmapFont> font = platform::BitmapFont::open("Courier New", 12);
        if (font_base_ && font) font->make_display_lists(kFirstChar, kListCount, font_base_);
    }
    return 0;
}

void InfoEffectC::write(char* text, float x, float y, const char* format, double value) {
    std::snprintf(text, 128, format, value);
    if (!font_base_) return;
    glRasterPos2f(x, y);
    glPushAttrib(GL_LIST_BIT);
    glListBase(font_base_ - kFirstChar);
    // Characters outside the lists (below 32, above 127) call lists that do not exist,
    // which draws nothing.
    glCallLists(GLsizei(std::strlen(text)), GL_UNSIGNED_BYTE, text);
    glPopAttrib();
}

void InfoEffectC::draw(int32_t t) {
    DemoInterfaceC* demo = demo_interface();
    if (!demo) return;
    transform_matrix_ = Affine2C::translate(position_->value_at(t));
    const Vec2C a = transform_matrix_.apply(Vec2C{-75, -21});
    const Vec2C b = transform_matrix_.apply(Vec2C{75, 21});
    box_ = Box2C(std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y));

    DeviceSetC* devices = demo->get_device_set();
    DeviceIfaceC* device = devices ? devices->find_by_class(kOpenGLDevice) : nullptr;
    auto* viewport = static_cast<GraphicsViewportC*>(device ? device->query_interface(family::kViewport) : nullptr);
    if (!viewport) return;

    // A render's frames must not depend on how fast this machine drew them.
    if (fixed_frame_rate() > 0.0)
        rate_.per_second = float(fixed_frame_rate());
    else
        rate_.frame(platform::milliseconds());
    viewport->set_ortho(box_, 0.0f, 75.0f, 21.0f, 0.0f, 0.0f, 1.0f);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDisable(GL_LIGHTING);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_TEXTURE_2D);
    glColor4f(0.0f, 0.0f, 0.0f, 0.3f);
    glRectf(0.0f, 0.0f, 75.0f, 21.0f);
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    write(memory_text_, 4.0f, 8.0f, "Textures MB: %6.1f", double(vexcode::texture_memory()) / 1048576.0);
    write(rate_text_, 4.0f, 16.0f, "Frames/sec:  %6.1f", double(rate_.per_second));
    glDisable(GL_BLEND);
}
