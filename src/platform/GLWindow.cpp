/*
 * Wraps SDL windows for OpenGL drawing and routes SDL's single, process-wide event stream into one
 * message queue per window. A map from SDL window id to GLWindow is filled by the constructor and
 * emptied by the destructor, and deliver_system_events uses it to find each event's target. Events
 * whose id is not in the map are dropped. An owner calls dispatch_next or pending, which first
 * drain every pending SDL event into all queues and then read only their own. On X11, child
 * placement, parent lookup and full-screen coverage talk to the X server directly through the
 * window's SDL_SysWMinfo.
 */
#include "platform/GLWindow.h"

#include <SDL.h>
#include <SDL_syswm.h>

#include <unordered_map>

#include "platform/GLContext.h"
#include "platform/SdlDisplay.h"
#include "platform/Video.h"

namespace platform {

namespace {

// The public key constants are SDL's own keycodes, so key codes pass through untranslated; the
// build fails here if the two ever differ.
static_assert(kKeyRight == SDLK_RIGHT && kKeyLeft == SDLK_LEFT && kKeyDown == SDLK_DOWN && kKeyUp == SDLK_UP &&
              kKeyHome == SDLK_HOME && kKeyPageUp == SDLK_PAGEUP && kKeyEnd == SDLK_END &&
              kKeyPageDown == SDLK_PAGEDOWN);

// Never destroyed, so that a window closed late in the process still finds the map.
std::unordered_map<uint32_t, GLWindow*>& windows() {
    static std::unordered_map<uint32_t, GLWindow*>& map = *new std::unordered_map<uint32_t, GLWindow*>;
    return map;
}

// Events for windows that are not this layer's, or are already destroyed, are dropped silently.
void deliver(uint32_t window_id, const WindowMessage& message) {
    if (GLWindow* w = GLWindow::find(window_id)) w->post(message);
}

// The characters the system's translation makes of keys that type no text.
int char_of_key(SDL_Keycode key) {
    // These keys produce no SDL_TEXTINPUT, so their key-down must synthesise the kChar message; 0
    // means no character and is tested as false by the caller.
    switch (key) {
    case SDLK_ESCAPE: return 27;
    case SDLK_RETURN: return 13;
    case SDLK_BACKSPACE: return 8;
    case SDLK_TAB: return 9;
    default: return 0;
    }
}

#if defined(SDL_VIDEO_DRIVER_X11)
bool x11_info(SDL_Window* window, SDL_SysWMinfo& info) {
    // SDL_GetWindowWMInfo refuses a struct whose version was not filled in first; the result is
    // also false when the window runs under a video subsystem other than X11.
    SDL_VERSION(&info.version);
    return SDL_GetWindowWMInfo(window, &info) && info.subsystem == SDL_SYSWM_X11;
}
#endif

}  // namespace

void deliver_system_events() {
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        WindowMessage m;
        switch (e.type) {
        case SDL_QUIT:
            // A request to quit the program (a signal, the session ending) is a close
            // request to every window that has not got one waiting already.
            for (auto& [id, w] : windows()) {
                bool waiting = false;
                // A window whose queue already holds kStop is ending its loop anyway, so it needs
                // no close either; repeated quit events thus add at most one kClose.
                for (const WindowMessage& q : w->queue_)
                    waiting |= q.kind == WindowMessageKind::kClose || q.kind == WindowMessageKind::kStop;
                if (!waiting) w->post({WindowMessageKind::kClose});
            }
            break;
        case SDL_WINDOWEVENT:
            if (e.window.event == SDL_WINDOWEVENT_CLOSE) {
                deliver(e.window.windowID, {WindowMessageKind::kClose});
            } else if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
                if (GLWindow* w = GLWindow::find(e.window.windowID)) {
                    m.kind = WindowMessageKind::kSize;
                    // The size is read as drawable pixels rather than taken from the event, whose
                    // numbers are in window coordinates; these can differ from pixels on
                    // high-density displays.
                    w->client_size(m.x, m.y);
                    w->post(m);
                }
            } else if (e.window.event == SDL_WINDOWEVENT_EXPOSED) {
                deliver(e.window.windowID, {WindowMessageKind::kPaint});
            }
            break;
        case SDL_KEYDOWN:
        case SDL_KEYUP:
            m.kind = e.type == SDL_KEYDOWN ? WindowMessageKind::kKeyDown : WindowMessageKind::kKeyUp;
            m.code = e.key.keysym.sym;
            // KMOD_SHIFT, KMOD_CTRL and KMOD_ALT each cover the left and right key; other
            // modifiers such as caps lock are not passed on.
            m.mods = (e.key.keysym.mod & KMOD_SHIFT ? kModShift : 0) | (e.key.keysym.mod & KMOD_CTRL ? kModCtrl : 0) |
                     (e.key.keysym.mod & KMOD_ALT ? kModAlt : 0);
            deliver(e.key.windowID, m);
            // For example, Esc gives kKeyDown with code 27 (SDLK_ESCAPE is 27), followed by kChar
            // 27.
            if (e.type == SDL_KEYDOWN && char_of_key(e.key.keysym.sym))
                deliver(e.key.windowID, {WindowMessageKind::kChar, char_of_key(e.key.keysym.sym)});
            break;
        case SDL_TEXTINPUT:
            for (const char* p = e.text.text; *p; ++p)
                if (static_cast<unsigned char>(*p) < 0x80) deliver(e.text.windowID, {WindowMessageKind::kChar, *p});
            break;
        case SDL_MOUSEMOTION:
            deliver(e.motion.windowID, {WindowMessageKind::kMouseMove, 0, e.motion.x, e.motion.y});
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            m.kind = e.type == SDL_MOUSEBUTTONDOWN ? WindowMessageKind::kButtonDown : WindowMessageKind::kButtonUp;
            // SDL numbers buttons 1 left, 2 middle, 3 right, the same numbering the messages
            // promise.
            m.code = e.button.button;
            m.x = e.button.x;
            m.y = e.button.y;
            deliver(e.button.windowID, m);
            break;
        default:
            break;  // nothing of this layer's windows
        }
    }
}

// Registration happens at construction, so events for this window are routed from the first poll
// onwards.
GLWindow::GLWindow(SDL_Window* window) : window_(window), id_(SDL_GetWindowID(window)) { windows()[id_] = this; }

std::unique_ptr<GLWindow> GLWindow::create(const WindowParams& params, std::string* error) {
    if (!open_video(error)) return nullptr;
    // The attributes are set before SDL_CreateWindow so the window's pixel format is chosen with
    // them; they stay set for later windows too.
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);

    // Every window starts hidden; the caller shows it, or enter_fullscreen does.
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN;
    switch (params.style) {
    case WindowStyle::kOverlapped: flags |= SDL_WINDOW_RESIZABLE; break;
    case WindowStyle::kPopup: flags |= SDL_WINDOW_BORDERLESS | SDL_WINDOW_ALWAYS_ON_TOP | SDL_WINDOW_SKIP_TASKBAR; break;
    case WindowStyle::kChild: flags |= SDL_WINDOW_BORDERLESS | SDL_WINDOW_SKIP_TASKBAR; break;
    }
    if (params.style == WindowStyle::kChild && !params.parent) {
        if (error) *error = "a child window needs a parent window";
        return nullptr;
    }
    // The system refuses empty windows; a child starts at one pixel until its parent
    // sizes it.
    int w = params.width > 0 ? params.width : 1, h = params.height > 0 ? params.height : 1;
    SDL_Window* window = SDL_CreateWindow(params.title ? params.title : "", params.x, params.y, w, h, flags);
    if (!window) {
        if (error) *error = SDL_GetError();
        return nullptr;
    }
    std::unique_ptr<GLWindow> result(new GLWindow(window));
    // On failure the unique_ptr's destructor unregisters and destroys the SDL window that was just
    // made.
    if (params.style == WindowStyle::kChild && !result->set_parent(params.parent, params.x, params.y)) {
        if (error) *error = "this platform cannot place a window inside another program's window";
        return nullptr;
    }
    return result;
}

GLWindow::~GLWindow() {
    // The current context is released first so none is left bound to a destroyed window; erasing
    // the id means find returns null from here on.
    if (GLContext::current_window() == this) GLContext::make_none_current();
    windows().erase(id_);
    SDL_DestroyWindow(window_);
}

GLWindow* GLWindow::find(uint32_t id) {
    auto it = windows().find(id);
    return it == windows().end() ? nullptr : it->second;
}

void* GLWindow::native_handle() const {
#if defined(SDL_VIDEO_DRIVER_X11)
    SDL_SysWMinfo info;
    if (x11_info(window_, info)) return reinterpret_cast<void*>(info.info.x11.window);
#endif
    return nullptr;
}

void* GLWindow::native_parent() const {
#if defined(SDL_VIDEO_DRIVER_X11)
    SDL_SysWMinfo info;
    // parent_ is only what set_parent last stored; a top-level window returns null without a
    // server round trip.
    if (!parent_ || !x11_info(window_, info)) return nullptr;
    // Ask the server rather than trusting what was asked of it.
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(info.info.x11.display, info.info.x11.window, &root, &parent, &children, &count)) return nullptr;
    if (children) XFree(children);
    // A window whose parent is the root is top-level.
    return parent == root ? nullptr : reinterpret_cast<void*>(parent);
#else
    return nullptr;
#endif
}

void GLWindow::show() { SDL_ShowWindow(window_); }

void GLWindow::raise() {
    SDL_RaiseWindow(window_);
    SDL_SetWindowInputFocus(window_);
}

void GLWindow::set_bounds(int x, int y, int width, int height) {
    // Zero or negative sizes are clamped to one pixel, as in create.
    width = width > 0 ? width : 1;
    height = height > 0 ? height : 1;
#if defined(SDL_VIDEO_DRIVER_X11)
    SDL_SysWMinfo info;
    if (parent_ && x11_info(window_, info)) {
        // SDL places windows on the screen; a child is placed in its parent.
        XMoveResizeWindow(info.info.x11.display, info.info.x11.window, x, y, unsigned(width), unsigned(height));
        XFlush(info.info.x11.display);
        // The window was already resized through X; this call keeps SDL's own record of the size
        // in step.
        SDL_SetWindowSize(window_, width, height);
        return;
    }
#endif
    SDL_SetWindowSize(window_, width, height);
    SDL_SetWindowPosition(window_, x, y);
}

// The drawable size is in pixels, which is what glViewport expects.
void GLWindow::client_size(int& width, int& height) const { SDL_GL_GetDrawableSize(window_, &width, &height); }

void GLWindow::set_style(WindowStyle style) {
    // Only the border, resizability and always-on-top state change; the skip-taskbar flag set at
    // creation stays as it was.
    SDL_SetWindowBordered(window_, style == WindowStyle::kOverlapped ? SDL_TRUE : SDL_FALSE);
    SDL_SetWindowResizable(window_, style == WindowStyle::kOverlapped ? SDL_TRUE : SDL_FALSE);
    SDL_SetWindowAlwaysOnTop(window_, style == WindowStyle::kPopup ? SDL_TRUE : SDL_FALSE);
}

bool GLWindow::set_parent(void* parent, int x, int y) {
#if defined(SDL_VIDEO_DRIVER_X11)
    SDL_SysWMinfo info;
    // Without X11 information, only detaching (a null parent) can succeed, because it needs
    // nothing done.
    if (!x11_info(window_, info)) return parent == nullptr;
    Display* display = info.info.x11.display;
    // A null parent reparents under the root window, which makes the window top-level again.
    Window target = parent ? Window(reinterpret_cast<uintptr_t>(parent)) : DefaultRootWindow(display);
    XReparentWindow(display, info.info.x11.window, target, x, y);
    // XSync waits until the server has done the reparent, so later SDL calls see the new parent.
    XSync(display, False);
    parent_ = parent;
    return true;
#else
    (void)x;
    (void)y;
    return parent == nullptr;
#endif
}

bool GLWindow::native_client_size(void* native, int& width, int& height) {
#if defined(SDL_VIDEO_DRIVER_X11)
    // The X display connection is borrowed from a window of this layer; with none open, the loop
    // never runs and the answer is false.
    if (!native || !open_video()) return false;
    // Any window of ours will do to learn the connection; the parent need not be ours.
    for (auto& [id, w] : windows()) {
        SDL_SysWMinfo info;
        if (!x11_info(w->window_, info)) continue;
        XWindowAttributes attributes;
        if (!XGetWindowAttributes(info.info.x11.display, Window(reinterpret_cast<uintptr_t>(native)), &attributes))
            return false;
        width = attributes.width;
        height = attributes.height;
        return true;
    }
#else
    (void)native;
    (void)width;
    (void)height;
#endif
    return false;
}

bool GLWindow::enter_fullscreen(const DisplayMode& mode) {
    int display = SDL_GetWindowDisplayIndex(window_);
    // A negative index is SDL's error value; the first display is used instead.
    if (display < 0) display = 0;
    // Only a mode the display really lists; SDL would otherwise pick a near one.
    SDL_DisplayMode chosen{};
    bool found = false;
    // The search stops at the first match. A refresh_rate of 0 accepts any rate, so the first
    // listed mode with that size and depth wins.
    for (int i = 0, n = SDL_GetNumDisplayModes(display); i < n && !found; ++i) {
        SDL_DisplayMode m;
        if (SDL_GetDisplayMode(display, i, &m) != 0) continue;
        found = m.w == mode.width && m.h == mode.height && bits_of(m.format) == mode.bits_per_pixel &&
                (mode.refresh_rate == 0 || m.refresh_rate == mode.refresh_rate);
        if (found) chosen = m;
    }
    if (!found || SDL_SetWindowDisplayMode(window_, &chosen) != 0) return false;
    // Full screen takes effect on a shown window only.
    SDL_ShowWindow(window_);
    if (SDL_SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN) != 0) return false;
    SDL_DisplayMode now;
    // If the display did not really switch to the chosen size, full screen is undone and false
    // returned, keeping the promise that nothing changes on failure.
    if (SDL_GetCurrentDisplayMode(display, &now) != 0 || now.w != chosen.w || now.h != chosen.h) {
        leave_fullscreen();
        return false;
    }
#if defined(SDL_VIDEO_DRIVER_X11)
    // SDL asks the window manager to cover the screen; without one (a bare X server,
    // as a player may run on) nobody does, so the window covers it itself.
    SDL_SysWMinfo info;
    SDL_Rect bounds;
    if (x11_info(window_, info) && SDL_GetDisplayBounds(display, &bounds) == 0) {
        Window root = 0;
        int x = 0, y = 0;
        unsigned w = 0, h = 0, border = 0, depth = 0;
        XGetGeometry(info.info.x11.display, info.info.x11.window, &root, &x, &y, &w, &h, &border, &depth);
        // For example, a 1024x768 window on a display with 1920x1080 bounds is moved to the
        // bounds' origin and resized to 1920x1080.
        if (int(w) != bounds.w || int(h) != bounds.h) {
            XMoveResizeWindow(info.info.x11.display, info.info.x11.window, bounds.x, bounds.y, unsigned(bounds.w),
                              unsigned(bounds.h));
            XSync(info.info.x11.display, False);
        }
    }
#endif
    return true;
}

void GLWindow::leave_fullscreen() { SDL_SetWindowFullscreen(window_, 0); }

bool GLWindow::is_fullscreen() const { return (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN) != 0; }

void GLWindow::swap_buffers() { SDL_GL_SwapWindow(window_); }

bool GLWindow::dispatch_next(WindowMessage* taken) {
    // Every pending system event is drained first, so messages meant for other windows reach their
    // queues rather than waiting in SDL. Only one message of this window is taken per call, and
    // the procedure sees it before *taken is written.
    deliver_system_events();
    if (queue_.empty()) return false;
    WindowMessage message = queue_.front();
    queue_.pop_front();
    if (proc_) proc_(message);
    if (taken) *taken = message;
    return true;
}

size_t GLWindow::pending() {
    // The same drain as dispatch_next, so the count includes events that arrived since the last
    // poll.
    deliver_system_events();
    return queue_.size();
}

}  // namespace platform
