/*
 * Builds SDL events by hand and pushes them onto SDL's queue, addressed to the window by its ID.
 */
#include "platform/EventInjection.h"

#include <SDL.h>

#include "platform/GLWindow.h"

namespace platform {

void inject_key_press(GLWindow& window, int key) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.windowID = window.id();
    e.key.state = SDL_PRESSED;
    e.key.keysym.sym = key;
    // The scancode is derived from the keycode so that handlers reading either field see the same
    // key; the up event reuses these key fields.
    e.key.keysym.scancode = SDL_GetScancodeFromKey(key);
    SDL_PushEvent(&e);
    e.type = SDL_KEYUP;
    e.key.state = SDL_RELEASED;
    SDL_PushEvent(&e);
}

void inject_close_request(GLWindow& window) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.windowID = window.id();
    e.window.event = SDL_WINDOWEVENT_CLOSE;
    SDL_PushEvent(&e);
}

void inject_quit_request() {
    SDL_Event e{};
    e.type = SDL_QUIT;
    SDL_PushEvent(&e);
}

}  // namespace platform
