/*
 * Creates SDL OpenGL contexts, applies the chosen swap interval to each new one, and registers
 * each in a process-wide list that current() uses to map SDL's handle back to its wrapper. Saved
 * records the current context and window ID, and restore returns to them only while that context
 * is still listed. max_drawable_size uses Saved around a throwaway 1×1 window and context.
 */
#include "platform/GLContext.h"

#include <SDL.h>

#include <algorithm>
#include <vector>

#include "platform/GLHeaders.h"
#include "platform/GLWindow.h"

namespace platform {

namespace {

// Never destroyed, so that a context released late in the process (by its owner's
// own exit-time clean-up) still finds the list.
std::vector<GLContext*>& contexts() {
    static std::vector<GLContext*>& list = *new std::vector<GLContext*>;
    return list;
}

bool alive(const GLContext* context) {
    return std::find(contexts().begin(), contexts().end(), context) != contexts().end();
}

}  // namespace

namespace {
// Read only by create, so a change affects only contexts made afterwards.
GLContext::SwapSync g_swap_sync = GLContext::SwapSync::kDriverDefault;
// Interval applied by the last create, or kSwapRefused when it could not be set.
int g_swap_in_effect = GLContext::kNoContext;
}  // namespace

std::unique_ptr<GLContext> GLContext::create(GLWindow& window, GLContext* share, std::string* error) {
    // SDL decides the sharing when the context is made: with the group's member
    // current and the share attribute set.
    if (share) {
        if (!share->make_current(window)) {
            if (error) *error = SDL_GetError();
            return nullptr;
        }
        SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, 1);
    } else {
        SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, 0);
    }
    SDL_GLContext handle = SDL_GL_CreateContext(window.sdl_window());
    // Reset at once so that a later context made without a share partner is not shared.
    SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, 0);
    if (!handle) {
        if (error) *error = SDL_GetError();
        return nullptr;
    }
    // The new context is current on the window: the interval applies to it (and, with
    // some drivers, to the window).
    switch (g_swap_sync) {
    case SwapSync::kDriverDefault:
        // Nothing is set here; the interval the driver chose is only recorded.
        g_swap_in_effect = SDL_GL_GetSwapInterval();
        break;
    case SwapSync::kOff:
        g_swap_in_effect = SDL_GL_SetSwapInterval(0) == 0 ? 0 : kSwapRefused;
        break;
    case SwapSync::kOn:
        // -1 asks for adaptive sync; when the driver refuses it, plain sync with interval 1 is
        // tried.
        if (SDL_GL_SetSwapInterval(-1) == 0) {
            g_swap_in_effect = -1;
        } else {
            g_swap_in_effect = SDL_GL_SetSwapInterval(1) == 0 ? 1 : kSwapRefused;
        }
        break;
    }
    std::unique_ptr<GLContext> context(new GLContext(handle));
    contexts().push_back(context.get());
    return context;
}

void GLContext::set_swap_sync(SwapSync sync) { g_swap_sync = sync; }

GLContext::SwapSync GLContext::swap_sync() { return g_swap_sync; }

int GLContext::swap_interval_in_effect() { return g_swap_in_effect; }

GLContext::~GLContext() {
    // Released first when current, so SDL is not left with a deleted context current.
    if (is_current()) make_none_current();
    // Once removed, current() and Saved::restore no longer return this context.
    contexts().erase(std::find(contexts().begin(), contexts().end(), this));
    SDL_GL_DeleteContext(static_cast<SDL_GLContext>(handle_));
}

bool GLContext::make_current(GLWindow& window) {
    return SDL_GL_MakeCurrent(window.sdl_window(), static_cast<SDL_GLContext>(handle_)) == 0;
}

bool GLContext::make_none_current() { return SDL_GL_MakeCurrent(nullptr, nullptr) == 0; }

bool GLContext::is_current() const { return SDL_GL_GetCurrentContext() == handle_; }

GLContext* GLContext::current() {
    SDL_GLContext handle = SDL_GL_GetCurrentContext();
    if (!handle) return nullptr;
    for (GLContext* c : contexts())
        if (c->handle_ == handle) return c;
    return nullptr;
}

GLWindow* GLContext::current_window() {
    SDL_Window* window = SDL_GL_GetCurrentWindow();
    // Needs both a current window and a current context; the window maps back through its ID,
    // giving null when find knows none.
    return window && SDL_GL_GetCurrentContext() ? GLWindow::find(SDL_GetWindowID(window)) : nullptr;
}

void* GLContext::proc_address(const char* name) { return SDL_GL_GetProcAddress(name); }

namespace {

// The limits of the context current now.
bool current_limits(int& width, int& height, std::string* error) {
    GLint viewport[2] = {0, 0};
    glGetIntegerv(GL_MAX_VIEWPORT_DIMS, viewport);
    width = viewport[0];
    height = viewport[1];
    // Not known to OpenGL 1.x headers; an implementation without framebuffer objects
    // answers with an error and leaves the value alone.
    constexpr GLenum kMaxRenderbufferSize = 0x84E8;
    GLint renderbuffer = 0;
    // Earlier errors are cleared so that the check below reflects only this query.
    while (glGetError() != GL_NO_ERROR) {
    }
    glGetIntegerv(kMaxRenderbufferSize, &renderbuffer);
    // With framebuffer objects the renderbuffer size also bounds the result: viewport 16384×16384
    // and renderbuffer 8192 give 8192×8192.
    if (glGetError() == GL_NO_ERROR && renderbuffer > 0) {
        width = std::min(width, int(renderbuffer));
        height = std::min(height, int(renderbuffer));
    }
    if (width <= 0 || height <= 0) {
        if (error) *error = "the OpenGL implementation names no maximum viewport size";
        return false;
    }
    return true;
}

}  // namespace

bool GLContext::max_drawable_size(int& width, int& height, std::string* error) {
    // Taken before the probe window exists, since making the new context current replaces whatever
    // was current.
    Saved saved;
    WindowParams params;
    params.title = "";
    params.width = 1;
    params.height = 1;
    std::unique_ptr<GLWindow> window = GLWindow::create(params, error);
    if (!window) return false;
    std::unique_ptr<GLContext> context = create(*window, nullptr, error);
    if (!context) return false;
    const bool ok = current_limits(width, height, error);
    // The context goes before its window, and only then is the earlier state restored.
    context.reset();
    window.reset();
    saved.restore();
    return ok;
}

bool GLContext::current_max_drawable_size(int& width, int& height, std::string* error) {
    if (!current()) {
        if (error) *error = "no OpenGL context is current";
        return false;
    }
    return current_limits(width, height, error);
}

// The window is kept by ID rather than by pointer, so a window destroyed meanwhile shows up as
// find failing.
GLContext::Saved::Saved() : context_(current()), window_id_(0) {
    if (GLWindow* w = current_window()) window_id_ = w->id();
}

void GLContext::Saved::restore() const {
    GLWindow* window = GLWindow::find(window_id_);
    // The context pointer is checked against the live list before use; if it or the window is
    // gone, nothing is left current.
    if (context_ && window && alive(context_))
        context_->make_current(*window);
    else
        make_none_current();
}

}  // namespace platform
