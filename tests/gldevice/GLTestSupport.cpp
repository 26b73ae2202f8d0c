#include "GLTestSupport.h"

#include <cstdlib>

#include "gldevice/GLViewportC.h"
#include "platform/DebugLog.h"
#include "platform/GLHeaders.h"
#include "platform/GLWindow.h"

namespace gltest {

Capture::Capture() {
    platform::set_debug_sink([this](const char* t) { lines.emplace_back(t); });
    ui::set_message_recorder([this](const ui::MessageRecord& r) { boxes.push_back(r); });
}

Capture::~Capture() {
    platform::set_debug_sink(nullptr);
    ui::set_message_recorder(nullptr);
}

bool Capture::has_line(const std::string& line) const {
    for (const std::string& l : lines)
        if (l == line) return true;
    return false;
}

DevicePtr open_windowed(int width, int height, int layout_w, int layout_h) {
    DevicePtr device(new GLDeviceC());
    Box2C layout(0.0f, 0.0f, float(layout_w ? layout_w : width), float(layout_h ? layout_h : height));
    device->viewport()->set_layout_rect(layout);
    device->viewport()->set_view_rect(layout);
    if (!device->init(nullptr, nullptr, 123, GraphicsDeviceC::kModeWindowed, width, height, 0, nullptr)) return nullptr;
    return device;
}

std::array<uint8_t, 4> read_pixel(int x, int y) {
    std::array<uint8_t, 4> p{};
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p.data());
    return p;
}

bool near_colour(const std::array<uint8_t, 4>& p, int r, int g, int b, int tolerance) {
    return std::abs(p[0] - r) <= tolerance && std::abs(p[1] - g) <= tolerance && std::abs(p[2] - b) <= tolerance;
}

void draw_textured_quad() {
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    glEnable(GL_TEXTURE_2D);
    glColor4f(1, 1, 1, 1);
    glBegin(GL_QUADS);
    glTexCoord2f(0, 0);
    glVertex2f(-1, -1);
    glTexCoord2f(1, 0);
    glVertex2f(1, -1);
    glTexCoord2f(1, 1);
    glVertex2f(1, 1);
    glTexCoord2f(0, 1);
    glVertex2f(-1, 1);
    glEnd();
    glDisable(GL_TEXTURE_2D);
}

bool dispatch_all(GLDeviceC& device) {
    bool stop = false;
    platform::WindowMessage m;
    while (device.get_window() && device.get_window()->dispatch_next(&m))
        stop |= m.kind == platform::WindowMessageKind::kStop;
    return stop;
}

}  // namespace gltest
