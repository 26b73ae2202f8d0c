#include "platform/Video.h"

#include <SDL.h>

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

}  // namespace

bool open_video(std::string* error) {
    VideoState& s = state();
    if (!s.tried) {
        s.tried = true;
        // Closing a device window is a request to that device, never a request to quit.
        SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
        SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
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
