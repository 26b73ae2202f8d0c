#pragma once

#include <cstdint>

class DemoPlayerC;
class GraphicsDeviceC;
namespace platform {
struct WindowMessage;
}

namespace velkaram {

class PreviewOverlay;
class StatusLines;

// The preview's keys, as its --help lists them: they steer the player's transport
// (pause, seek, markers, the loop), switch the overlay's status line and full screen,
// and say each change on the status lines.
class PreviewKeys {
public:
    // `width` x `height` is the full-screen size asked for; 0 x 0 for the layout's.
    PreviewKeys(DemoPlayerC& demo, StatusLines& status, PreviewOverlay& overlay, int32_t width, int32_t height)
        : demo_(demo), status_(status), overlay_(overlay), width_(width), height_(height) {}

    // Every message of the device's window; all but key presses are let be.
    void on_message(const platform::WindowMessage& m, GraphicsDeviceC& d);
    // Whether [ and ] have set a loop and L has turned it on.
    bool loop_on() const { return loop_on_; }

private:
    void seek_to(int32_t ticks, const char* by);
    void loop_status();
    void toggle_fullscreen(GraphicsDeviceC& d);
    bool fullscreen_now();

    DemoPlayerC& demo_;
    StatusLines& status_;
    PreviewOverlay& overlay_;
    const int32_t width_, height_;
    int32_t loop_start_ = 0, loop_end_ = 0;
    bool loop_on_ = false;
};

}  // namespace velkaram
