#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "gldevice/GLDeviceC.h"
#include "ui/MessageBox.h"

namespace gltest {

// Collects the debugger lines and message boxes written while it lives.
class Capture {
public:
    Capture();
    ~Capture();
    bool has_line(const std::string& line) const;
    std::vector<std::string> lines;
    std::vector<ui::MessageRecord> boxes;
};

struct ReleaseObject {
    void operator()(BaseObjC* o) const {
        if (o) o->release();
    }
};
using DevicePtr = std::unique_ptr<GLDeviceC, ReleaseObject>;
using BufferPtr = std::unique_ptr<OpenGLBufferC, ReleaseObject>;

// A device whose viewport's layout and view rectangles are (0, 0)-(layout_w, layout_h),
// as the run loop sets them, opened in a window of width x height (mode 2). Null when
// it cannot be opened.
DevicePtr open_windowed(int width, int height, int layout_w = 0, int layout_h = 0);

// The pixel at (x, y) of what the current context draws to (the back buffer of a
// window), as RGBA bytes.
std::array<uint8_t, 4> read_pixel(int x, int y);

// Compares colours with a tolerance of a couple of steps per component.
bool near_colour(const std::array<uint8_t, 4>& p, int r, int g, int b, int tolerance = 3);

// Draws a quad over the whole current viewport with the bound 2D texture.
void draw_textured_quad();

// Hands every message waiting for the device's window to its procedure; answers
// whether a stop message was among them.
bool dispatch_all(GLDeviceC& device);

}  // namespace gltest
