#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>

#include "platform/DisplayMode.h"

struct SDL_Window;

namespace platform {

// What a window receives, in the terms of a window procedure. The system's events are
// translated on the way in: Esc gives a key-down and the character 27, a close box or
// a request to quit the program gives kClose. kStop is never produced by the system:
// it is the message a window's owner posts to itself to end its run loop.
enum class WindowMessageKind {
    kClose,
    kStop,
    kKeyDown,
    kKeyUp,
    kChar,
    kMouseMove,
    kButtonDown,
    kButtonUp,
    kSize,
    kPaint,
};

struct WindowMessage {
    WindowMessageKind kind = WindowMessageKind::kPaint;
    // kKeyDown, kKeyUp: the key code (the character for printable keys, 27 for Esc);
    // kChar: the character; kButtonDown, kButtonUp: 1 left, 2 middle, 3 right.
    int code = 0;
    // kMouseMove and buttons: the pointer in client pixels; kSize: the client size.
    int x = 0;
    int y = 0;
    // kKeyDown, kKeyUp: the modifier keys held with it (kModShift, ...).
    int mods = 0;
};

// Modifier bits of WindowMessage::mods.
inline constexpr int kModShift = 1;
inline constexpr int kModCtrl = 2;
inline constexpr int kModAlt = 4;

// Key codes of keys that type no character (printable keys are their lower-case
// character, Esc 27, Tab 9, Return 13, Backspace 8).
inline constexpr int kKeyRight = 0x4000004F;
inline constexpr int kKeyLeft = 0x40000050;
inline constexpr int kKeyDown = 0x40000051;
inline constexpr int kKeyUp = 0x40000052;
inline constexpr int kKeyHome = 0x4000004A;
inline constexpr int kKeyPageUp = 0x4000004B;
inline constexpr int kKeyEnd = 0x4000004D;
inline constexpr int kKeyPageDown = 0x4000004E;

using WindowProc = std::function<void(const WindowMessage&)>;

enum class WindowStyle {
    kOverlapped,  // title bar and sizing border
    kPopup,       // no border, above other windows, not in the task bar
    kChild,       // no border, inside the parent window's client area
};

struct WindowParams {
    WindowStyle style = WindowStyle::kOverlapped;
    const char* title = "";
    int x = 0;
    int y = 0;
    int width = 1;  // client size in pixels
    int height = 1;
    void* parent = nullptr;  // native handle of the parent window; required for kChild
};

// A window whose pixel format suits every OpenGL context of this layer: RGBA with 8
// bits each, 24 depth bits, 8 stencil bits, double-buffered. Messages for it wait in a
// queue of its own until its owner dispatches them, so owners never see each other's
// messages.
class GLWindow {
public:
    // A hidden window, or null (with the reason in *error) when it cannot be made.
    static std::unique_ptr<GLWindow> create(const WindowParams& params, std::string* error = nullptr);
    ~GLWindow();
    GLWindow(const GLWindow&) = delete;
    GLWindow& operator=(const GLWindow&) = delete;

    // The window with this identifier while it exists, else null.
    static GLWindow* find(uint32_t id);
    uint32_t id() const { return id_; }
    // The system's handle (an X11 window id on X11), as child windows are given it.
    void* native_handle() const;
    // The native window this one is a child of, or null for a top-level window.
    void* native_parent() const;

    void show();
    // Brings the window to the top and gives it the keyboard focus.
    void raise();
    // Client rectangle in pixels (in the parent's client area for a child window).
    void set_bounds(int x, int y, int width, int height);
    void client_size(int& width, int& height) const;
    void set_style(WindowStyle style);
    // Makes the window a child of `parent` at (x, y), or a top-level window for null.
    // False when the platform cannot place windows inside foreign ones.
    bool set_parent(void* parent, int x, int y);
    // The client size of a native window; false when it cannot be asked.
    static bool native_client_size(void* native, int& width, int& height);

    // Switches the display to `mode` and covers it with this window (shown). False,
    // with nothing changed, when the display does not offer exactly that mode or
    // refuses it.
    bool enter_fullscreen(const DisplayMode& mode);
    // Gives the window back its own size and the display its desktop mode.
    void leave_fullscreen();
    bool is_fullscreen() const;

    // Presents the back buffer of the context current on this window.
    void swap_buffers();

    // The procedure that dispatch_next hands each message to.
    void set_proc(WindowProc proc) { proc_ = std::move(proc); }
    // Appends a message to this window's queue.
    void post(const WindowMessage& message) { queue_.push_back(message); }
    // Takes the next message of this window off its queue (after collecting the
    // system's pending events), hands it to the procedure and reports it in *taken.
    // False when none is waiting.
    bool dispatch_next(WindowMessage* taken = nullptr);
    // Number of messages waiting for this window (after collecting the system's).
    size_t pending();

    SDL_Window* sdl_window() const { return window_; }

private:
    explicit GLWindow(SDL_Window* window);
    friend void deliver_system_events();

    SDL_Window* window_;
    uint32_t id_;
    void* parent_ = nullptr;
    std::deque<WindowMessage> queue_;
    WindowProc proc_;
};

// Moves every pending event of the system into the queues of the windows it is for.
void deliver_system_events();

}  // namespace platform
