#pragma once

#include <cstdint>

#include "demosystem/DeviceIfaceC.h"
#include "demosystem/RgbaC.h"

class GraphicsBufferC;

namespace platform {
class GLWindow;
class GLContext;
}  // namespace platform

// A graphics device driver (family (0, 0x3000001)): the output window, its display
// mode, frames and offscreen render targets. Effects and the player drive every device
// through these operations and reach its viewport and drawing interfaces with
// query_interface. Operations 0 to 13 are DeviceIfaceC's. The virtual order is binding
// for plugin libraries.
class GraphicsDeviceC : public DeviceIfaceC {
public:
    // Window modes of init.
    enum Mode : int {
        kModeEmbedded = 1,       // a child of the parent window that leaves sizing and input to it
        kModeWindowed = 2,       // an ordinary top-level window
        kModeFullscreen = 3,     // a top-most window over a changed display mode
        kModeEmbeddedOwn = 4,    // a child window that handles its own sizing and input
    };

    // clear flags.
    enum ClearFlags : uint32_t { kClearColour = 1, kClearDepth = 2, kClearStencil = 4 };

    // Opens the window in one of the modes above. `instance` is the application's
    // handle where the platform has one; `parent_window` is a native window handle
    // (needed by the embedded modes); `notifier` is kept for the device's users and
    // never called by the device. False when no window could be opened.
    virtual bool init(void* instance, void* parent_window, int child_id, int mode, int width, int height,
                      int bits_per_pixel, void* notifier) = 0;
    // Restores a changed display mode, then destroys the window.
    virtual void destroy_window() = 0;
    // Presents the frame: the render target's flush, or the window's buffer swap.
    virtual void flush() = 0;
    // Makes the window's context current and re-applies the viewport's projection.
    virtual void activate() = 0;
    virtual platform::GLWindow* get_window() = 0;
    // The driver's information dialog; true when it was closed with OK.
    virtual bool show_info_dialog() = 0;
    virtual bool set_fullscreen(int width, int height, int bits_per_pixel) = 0;
    virtual bool set_windowed() = 0;
    // Clears what `flags` (ClearFlags) names; the scissor test is off for the clear.
    virtual void clear(uint32_t flags, const RgbaC& colour, float depth, int32_t stencil) = 0;
    virtual void begin_draw() = 0;
    virtual void end_draw() = 0;
    // Saves (restores) all attribute groups and both matrices around a frame.
    virtual void push_state() = 0;
    virtual void pop_state() = 0;
    // The window's new client rectangle in pixels; refits the viewport's layout.
    virtual void set_size(int x, int y, int width, int height) = 0;
    // A new offscreen buffer of this device, owned by the caller.
    virtual GraphicsBufferC* create_buffer() = 0;
    // Redirects drawing into `buffer`, or back to the window for null. Returns the
    // previous target.
    virtual GraphicsBufferC* set_render_target(GraphicsBufferC* buffer) = 0;
    // The surface the window's contexts draw to (on this platform the window itself).
    virtual platform::GLWindow* get_dc() = 0;
    virtual platform::GLContext* get_glrc() = 0;
};
