#include "platform/Video.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace platform {

namespace {

struct VideoState {
    bool tried = false;
    bool open = false;
    std::string error;
};

VideoState& state() {
    static VideoState s;
    return s;
}

// SDL falls back to drivers that draw nowhere when no display can be reached; a user
// who asked for nothing of the kind has no display.
bool draws_nowhere(const char* driver) {
    return driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0);
}

// True when the environment names a display (or a video driver) to use.
bool display_named() {
#if defined(__linux__) || defined(__FreeBSD__)
    auto set = [](const char* name) {
        const char* v = std::getenv(name);
        return v && *v;
    };
    return set("DISPLAY") || set("WAYLAND_DISPLAY") || set("SDL_VIDEODRIVER");
#else
    return true;
#endif
}

DisplayLostHandler g_display_lost = nullptr;

#if defined(SDL_VIDEO_DRIVER_X11)
int (*g_default_io_error)(Display*) = nullptr;

int on_display_io_error(Display* display) {
    if (g_display_lost) g_display_lost();
    if (g_default_io_error) return g_default_io_error(display);
    ::_exit(1);
}
#endif

}  // namespace

void set_display_lost_handler(DisplayLostHandler handler) {
    g_display_lost = handler;
#if defined(SDL_VIDEO_DRIVER_X11)
    // Xlib's handler is one for the process, whichever connection (SDL's, the GL
    // driver's) notices the loss first.
    if (handler) {
        auto previous = XSetIOErrorHandler(on_display_io_error);
        if (previous != on_display_io_error) g_default_io_error = previous;
    } else if (g_default_io_error) {
        XSetIOErrorHandler(g_default_io_error);
    }
#endif
}

bool open_video(std::string* error) {
    VideoState& s = state();
    if (!s.tried) {
        s.tried = true;
        // Closing a device window is a request to that device, never a request to quit.
        SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
        SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
        if (!display_named()) {
            // Without a display to reach, SDL would only probe (and some of its
            // back ends complain on stderr) before falling back to drawing nowhere.
            s.error = "no display (set DISPLAY or WAYLAND_DISPLAY)";
        } else if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
            s.error = SDL_GetError();
        } else if (draws_nowhere(SDL_GetCurrentVideoDriver()) && !std::getenv("SDL_VIDEODRIVER")) {
            s.error = "no display (set DISPLAY or WAYLAND_DISPLAY)";
            SDL_QuitSubSystem(SDL_INIT_VIDEO);
        } else {
            s.open = true;
        }
        if (!s.open) std::fprintf(stderr, "Cannot open a window for OpenGL: %s\n", s.error.c_str());
    }
    if (error) *error = s.error;
    return s.open;
}

void show_cursor(bool visible) {
    if (open_video()) SDL_ShowCursor(visible ? SDL_ENABLE : SDL_DISABLE);
}

}  // namespace platform
