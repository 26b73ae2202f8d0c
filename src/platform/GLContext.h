#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace platform {

class GLWindow;

// An OpenGL compatibility-profile context (fixed function and display lists). A
// context made to share with another shares display lists and textures with it and
// with every context that shares with that one; shared objects live as long as any
// context of the group does.
class GLContext {
public:
    // A new context for drawing into `window`, current on it afterwards. With `share`,
    // it joins share's group. Null (with the reason in *error) on failure.
    static std::unique_ptr<GLContext> create(GLWindow& window, GLContext* share, std::string* error = nullptr);
    // Deletes the context; when it is current, none is current first.
    ~GLContext();
    GLContext(const GLContext&) = delete;
    GLContext& operator=(const GLContext&) = delete;

    // Whether buffer swaps wait for the display's vertical blank, for every context made
    // from now on. kOn asks for adaptive sync (a late frame is shown at once rather
    // than a whole refresh later) where the driver offers it, else plain sync.
    // kDriverDefault leaves the driver's own choice, as before this was set.
    enum class SwapSync { kDriverDefault, kOff, kOn };
    static void set_swap_sync(SwapSync sync);
    static SwapSync swap_sync();
    // What the driver made of it for the last context made: the interval it reports
    // (-1 adaptive, 1 on, 0 off), or kSwapRefused when it took no interval at all
    // (as under Xvfb), so swaps are as the driver has them; kNoContext before the first
    // context. For --stats.
    static constexpr int kSwapRefused = -2;
    static constexpr int kNoContext = -3;
    static int swap_interval_in_effect();

    bool make_current(GLWindow& window);
    static bool make_none_current();
    bool is_current() const;
    // The context current on this thread and the window it draws to (null when none,
    // or when it is not one of this layer's).
    static GLContext* current();
    static GLWindow* current_window();
    // An OpenGL entry point by name; null when the driver has none. Needs a current
    // context to be meaningful.
    static void* proc_address(const char* name);

    // The largest window the OpenGL implementation can draw into and read back: the
    // smaller of its maximum viewport and renderbuffer sizes, asked of a throwaway
    // context on a hidden window. False (with the reason) when no context can be made.
    static bool max_drawable_size(int& width, int& height, std::string* error = nullptr);
    // The same, asked of the context current now (false when there is none): no
    // window and no driver load of its own.
    static bool current_max_drawable_size(int& width, int& height, std::string* error = nullptr);

    // Remembers which context is current on which window and makes them current again
    // later, if both still exist (none otherwise).
    class Saved {
    public:
        Saved();
        void restore() const;

    private:
        GLContext* context_;
        uint32_t window_id_;
    };

private:
    explicit GLContext(void* handle) : handle_(handle) {}
    void* handle_;  // SDL_GLContext
};

}  // namespace platform
