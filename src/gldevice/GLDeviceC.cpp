/*
 * Runs one OpenGL device window. init opens a child, ordinary or full-screen window through
 * create_window, which gives it a context sharing with a process-wide main context counted in
 * shared(). destroy_window undoes that and frees the main context with the last window.
 * set_fullscreen records mode, style, parent, rectangle and layout in the saved_ fields, and
 * set_windowed restores them; both finish through set_size, which keeps the viewport's layout and
 * window rectangle in step. While set_render_target holds a buffer, flush, begin_draw, end_draw
 * and the viewport query go to it, and buffers registered through remember_buffer are told when
 * the device goes first.
 */
#include "gldevice/GLDeviceC.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "gldevice/GLGuiDrawC.h"
#include "gldevice/GLViewportC.h"
#include "gldevice/OpenGLBufferC.h"
#include "platform/DebugLog.h"
#include "platform/GLContext.h"
#include "platform/GLHeaders.h"
#include "platform/Video.h"
#include "ui/DriverInfoDialog.h"
#include "ui/MessageBox.h"

using platform::GLContext;
using platform::WindowMessage;
using platform::WindowMessageKind;
using platform::WindowStyle;

namespace {

// Process-wide: every device window's context shares with the main one, which is
// never drawn with and lives while any device window does.
struct SharedState {
    // Set by the first init whose open_video succeeds; later inits skip opening the video system.
    bool video_ready = false;
    std::unique_ptr<GLContext> main_context;
    // Windows holding a context; whenever it drops to zero the main context is reset.
    int window_count = 0;
};

// Never destroyed: the last device window releases the main context. A process that
// exits with a window still open (an X connection that died under a message box,
// exit() from anywhere) must not have exit handlers delete a context after the
// display, the context list or the GL library it needs are gone.
SharedState& shared() {
    // A reference to a heap object, so the static has no destructor to run at exit; the first call
    // makes it and every later call answers the same object.
    static SharedState& s = *new SharedState;
    return s;
}

const char* const kNoModeText = "Could not find proper display settigs for fullscreen display.";
const char* const kModeRefusedText = "Cannot change to requested fullscreen display mode.";

// glGetString can answer null, and a std::string cannot be built from null, so the empty string
// takes its place.
std::string gl_string(GLenum name) {
    const GLubyte* s = glGetString(name);
    return s ? reinterpret_cast<const char*>(s) : "";
}

}  // namespace

// Both interfaces live as long as the device and are released, not deleted, by the destructor; the
// drawing interface keeps this device to look up its viewport.
GLDeviceC::GLDeviceC() : viewport_(new GLViewportC()), gui_(new GLGuiDrawC(this)) {}

GLDeviceC::~GLDeviceC() {
    if (window_) destroy_window();
    // Every buffer still registered through remember_buffer is told before the viewport and
    // drawing interface are released.
    for (OpenGLBufferC* b : buffers_) b->forget_device();
    viewport_->release();
    gui_->release();
}

int GLDeviceC::window_count() { return shared().window_count; }

DeviceIfaceC* GLDeviceC::query_interface(const FamilyIdentC& family) {
    // While a render target is set, the viewport query goes to the target, so GUI drawing uses its
    // viewport; any family other than viewport and GUI drawing answers null.
    if (family == family::kViewport) return target_ ? target_->query_interface(family) : viewport_;
    if (family == family::kGuiDraw) return gui_;
    return nullptr;
}

// Both embedded modes map to a child window, full screen to a popup, and every other mode to an
// overlapped window; set_fullscreen keeps this as the style to restore.
WindowStyle GLDeviceC::style_of(int mode) {
    switch (mode) {
    case kModeEmbedded:
    case kModeEmbeddedOwn: return WindowStyle::kChild;
    case kModeFullscreen: return WindowStyle::kPopup;
    default: return WindowStyle::kOverlapped;
    }
}

// First fit in list order wins, not the closest: for 800x600 at 32 bits and modes [640x480x32,
// 1024x768x16, 1280x1024x32, 800x600x32] it answers 2, not 3.
int GLDeviceC::choose_display_mode(const std::vector<platform::DisplayMode>& modes, int width, int height, int bits) {
    for (size_t i = 0; i < modes.size(); ++i)
        if (modes[i].bits_per_pixel == bits && modes[i].width >= width && modes[i].height >= height) return int(i);
    return -1;
}

bool GLDeviceC::create_window(const platform::WindowParams& params) {
    std::string error;
    std::unique_ptr<platform::GLWindow> window = platform::GLWindow::create(params, &error);
    // A child window's failure logs the platform's error text; the other styles report only the
    // fixed pixel format message.
    if (!window) {
        if (params.style == WindowStyle::kChild)
            platform::debug_log("embedded window: %s\n", error.c_str());
        else
            platform::debug_output("set pixel format failed.");
        return false;
    }
    SharedState& s = shared();
    // The main context is made against the first window that gets this far and shares with nothing
    // itself.
    if (!s.main_context) {
        s.main_context = GLContext::create(*window, nullptr);
        if (!s.main_context) {
            platform::debug_output("m_rMainGLRC wglCreateContext failed.");
            return false;
        }
    }
    // Every window context shares with the main one, so lists and textures made through one device
    // are usable through the others.
    std::unique_ptr<GLContext> context = GLContext::create(*window, s.main_context.get());
    if (!context) {
        platform::debug_output("wglCreateContext failed.");
        // A main context made for this very window is dropped again when no window holds one, so a
        // failing first window leaves the shared state as it found it.
        if (s.window_count == 0) s.main_context.reset();
        return false;
    }
    // Counted before make_current so the failure path below can decrement and drop the main
    // context only when this was the sole window.
    ++s.window_count;
    GLContext::make_none_current();
    if (!context->make_current(*window)) {
        platform::debug_output("wglMakeCurrent failed");
        context.reset();
        if (--s.window_count == 0) s.main_context.reset();
        return false;
    }
    // The callback captures this, so the window has to go before the device does; the destructor
    // calls destroy_window first for that reason.
    window->set_proc([this](const WindowMessage& m) { window_proc(m); });
    // Members change only on full success; every earlier return leaves window_ empty, which init
    // checks.
    window_ = std::move(window);
    context_ = std::move(context);
    platform::debug_output("Device Create\n");
    return true;
}

void GLDeviceC::window_proc(const WindowMessage& m) {
    switch (m.kind) {
    case WindowMessageKind::kSize:
        // An embedded window is sized by its parent through set_size; the other modes follow the
        // size the platform reports in x and y.
        if (mode_ != kModeEmbedded) set_size(0, 0, m.x, m.y);
        break;
    case WindowMessageKind::kChar:
        // Character 27, Esc, asks to close just as the close button does.
        if (m.code == 27) close_request();
        break;
    case WindowMessageKind::kClose: close_request(); break;
    default:
        // The stop message, painting and input need nothing from the device. (An
        // embedded window's input stays with the platform's own delivery to it.)
        break;
    }
}

void GLDeviceC::close_request() {
    // Whoever runs the loop ends it when it dispatches the stop message; the window
    // stays until the device is released. An embedded window belongs to its parent,
    // which decides when it closes.
    if (mode_ != kModeEmbedded && window_) window_->post({WindowMessageKind::kStop});
}

namespace {

// The box names neither the mode asked for nor what the display has; a line on stderr
// does, so that the next try can ask for what fits.
void say_refused_mode(const std::vector<platform::DisplayMode>& modes, int width, int height, int bits,
                      const char* why) {
    // Picks the mode with the most pixels, ties going to more bits per pixel; the products are
    // taken in 64 bits so large modes cannot overflow int.
    const platform::DisplayMode* largest = nullptr;
    for (const platform::DisplayMode& m : modes)
        if (!largest || int64_t(m.width) * m.height > int64_t(largest->width) * largest->height ||
            (int64_t(m.width) * m.height == int64_t(largest->width) * largest->height &&
             m.bits_per_pixel > largest->bits_per_pixel))
            largest = &m;
    // Stays this text when the list is empty; otherwise snprintf fills at most 96 bytes.
    char offered[96] = "the display offers no mode at all";
    if (largest)
        std::snprintf(offered, sizeof offered, "the largest mode the display offers is %dx%d at %d bits per pixel",
                      largest->width, largest->height, largest->bits_per_pixel);
    // For 1920x1080 at 32 bits with no fit: "prog: full screen at 1920x1080, 32 bits per pixel: no
    // display mode fits it; the largest mode the display offers is 1280x1024 at 32 bits per
    // pixel".
    std::fprintf(stderr, "%s: full screen at %dx%d, %d bits per pixel: %s; %s\n", program_invocation_short_name, width,
                 height, bits, why, offered);
}

}  // namespace

bool GLDeviceC::enter_fullscreen(int width, int height, int bits, platform::DisplayMode& chosen) {
    // Zero bits per pixel means the desktop's current depth, so a caller can ask for a size alone.
    if (bits == 0) bits = platform::desktop_mode().bits_per_pixel;
    std::vector<platform::DisplayMode> modes = platform::display_modes();
    int index = choose_display_mode(modes, width, height, bits);
    if (index < 0) {
        ui::message_box("Error!", kNoModeText);
        say_refused_mode(modes, width, height, bits, "no display mode fits it");
        return false;
    }
    // Both failures show the box and write the stderr line; the display mode stays as it was.
    if (!window_->enter_fullscreen(modes[size_t(index)])) {
        ui::message_box("Error!", kModeRefusedText);
        say_refused_mode(modes, width, height, bits, "the display refused it");
        return false;
    }
    // chosen is written only on success; callers read it only after true.
    chosen = modes[size_t(index)];
    // Tells destroy_window and set_windowed to restore the desktop mode.
    display_mode_changed_ = true;
    return true;
}

bool GLDeviceC::init(void*, void* parent_window, int child_id, int mode, int width, int height, int bits_per_pixel,
                     void* notifier) {
    SharedState& s = shared();
    // A failed open_video leaves video_ready false, so the next init tries again.
    if (!s.video_ready) {
        if (!platform::open_video()) return false;
        s.video_ready = true;
        platform::debug_output("class ok\n");
    }
    // A device opens one window at a time.
    if (window_) destroy_window();
    // Set before the window exists so set_size below and the window's size messages see the new
    // mode.
    mode_ = mode;
    child_id_ = child_id;
    switch (mode) {
    case kModeEmbedded:
    case kModeEmbeddedOwn:
        // The child starts at zero size under parent_window; its size comes later through set_size
        // or size messages.
        if (create_window({WindowStyle::kChild, "", 0, 0, 0, 0, parent_window})) {
            parent_ = parent_window;
            window_->show();
        }
        break;
    case kModeWindowed:
        if (create_window({WindowStyle::kOverlapped, "Velkaram", 0, 0, width, height, nullptr})) {
            window_->show();
            set_size(0, 0, width, height);
        }
        break;
    case kModeFullscreen: {
        // A failed creation breaks out, and the window_ check below answers false.
        if (!create_window({WindowStyle::kPopup, "Velkaram", 0, 0, width, height, nullptr})) break;
        platform::DisplayMode chosen;
        if (!enter_fullscreen(width, height, bits_per_pixel, chosen)) {
            // The popup just made goes again, and with it the main context when it was the only
            // window.
            destroy_window();
            return false;
        }
        window_->raise();
        viewport_->set_window_rect(0, 0, chosen.width, chosen.height);
        set_size(0, 0, width, height);
        break;
    }
    default: break;
    }
    // An unknown mode or a failed window answers false without storing the notifier.
    if (!window_) return false;
    notifier_ = notifier;
    return true;
}

void GLDeviceC::destroy_window() {
    // With no window it returns at once, so repeated calls change nothing.
    if (!window_) return;
    // The desktop mode comes back before the window goes.
    if (display_mode_changed_) {
        window_->leave_fullscreen();
        display_mode_changed_ = false;
    }
    // The font's lists belong to the share group, which may outlive this window.
    if (context_ && context_->make_current(*window_)) gui_->release_font_lists();
    GLContext::make_none_current();
    context_.reset();
    SharedState& s = shared();
    // Balances create_window's increment; this window's context is reset first, then the last
    // window out deletes the main context.
    if (--s.window_count == 0) s.main_context.reset();
    window_.reset();
    parent_ = nullptr;
    // A window opened later by init starts with no set_fullscreen state for set_windowed to
    // restore.
    saved_mode_ = 0;
    saved_parent_ = nullptr;
    platform::debug_output("Device Destroy\n");
}

void GLDeviceC::flush() {
    if (target_)
        target_->flush();
    else if (window_)
        window_->swap_buffers();
}

void GLDeviceC::activate() {
    if (!window_ || !context_) return;
    // Another device's context or a render target's may be current, so this window's context is
    // made current and its viewport size reapplied.
    GLContext::make_none_current();
    context_->make_current(*window_);
    glViewport(0, 0, viewport_->get_width(), viewport_->get_height());
    viewport_->apply();
}

std::string GLDeviceC::driver_info_text() {
    std::string vendor, renderer, version, extensions;
    if (window_ && context_) {
        GLContext::Saved saved;
        if (context_->make_current(*window_)) {
            vendor = gl_string(GL_VENDOR);
            renderer = gl_string(GL_RENDERER);
            version = gl_string(GL_VERSION);
            extensions = gl_string(GL_EXTENSIONS);
        }
        // The earlier context comes back whether or not make_current succeeded.
        saved.restore();
    }
    // Lines end in CR LF, and each space in the extension string starts a new line: "GL_A GL_B"
    // becomes "GL_A\r\nGL_B".
    std::string text = "VENDOR:\r\n" + vendor + "\r\n\r\nRENDERER:\r\n" + renderer + "\r\n\r\nVERSION:\r\n" + version +
                       "\r\n\r\nEXTENSIONS:\r\n";
    for (char c : extensions) {
        if (c == ' ')
            text += "\r\n";
        else
            text += c;
    }
    return text;
}

bool GLDeviceC::show_info_dialog() { return ui::show_driver_info(driver_info_text().c_str()); }

bool GLDeviceC::set_fullscreen(int width, int height, int bits_per_pixel) {
    if (!window_) return false;
    // A child window cannot cover the screen: it leaves its parent first, and goes
    // back when the display refuses.
    void* parent = parent_;
    if (parent) window_->set_parent(nullptr, 0, 0);
    platform::DisplayMode chosen;
    if (!enter_fullscreen(width, height, bits_per_pixel, chosen)) {
        // On refusal the parent takes the window back at the viewport's last position.
        if (parent) window_->set_parent(parent, viewport_->get_x(), viewport_->get_y());
        return false;
    }
    // Saved only after the display accepted the mode, so a refusal leaves earlier saved values
    // untouched.
    saved_layout_ = viewport_->get_layout_rect();
    saved_mode_ = mode_;
    mode_ = kModeFullscreen;
    // Taken from the mode before the switch, so an embedded window goes back as a child and a
    // windowed one as overlapped.
    saved_style_ = style_of(saved_mode_);
    saved_parent_ = parent;
    parent_ = nullptr;
    saved_rect_[0] = viewport_->get_x();
    saved_rect_[1] = viewport_->get_y();
    saved_rect_[2] = viewport_->get_width();
    saved_rect_[3] = viewport_->get_height();
    window_->set_style(WindowStyle::kPopup);
    window_->show();
    window_->raise();
    // The viewport follows the chosen mode's size, which may be larger than the size asked for.
    set_size(0, 0, chosen.width, chosen.height);
    return true;
}

bool GLDeviceC::set_windowed() {
    if (!window_) return false;
    // The display mode is restored only when this device changed it.
    if (display_mode_changed_) {
        window_->leave_fullscreen();
        display_mode_changed_ = false;
    }
    // A device opened full screen saved nothing: it becomes an ordinary window of its
    // current size.
    if (saved_mode_ == 0) {
        saved_mode_ = kModeWindowed;
        saved_style_ = WindowStyle::kOverlapped;
        // The position stays whatever saved_rect_[0] and saved_rect_[1] last held.
        saved_rect_[2] = viewport_->get_width();
        saved_rect_[3] = viewport_->get_height();
        saved_layout_ = viewport_->get_layout_rect();
    }
    mode_ = saved_mode_;
    window_->set_style(saved_style_);
    int x = saved_rect_[0], y = saved_rect_[1], w = saved_rect_[2], h = saved_rect_[3];
    // When the parent will not take the window back, it stays top-level at the saved rectangle and
    // parent_ stays null.
    if (saved_parent_ && window_->set_parent(saved_parent_, 0, 0)) {
        // Back into the parent, over its whole client area.
        parent_ = saved_parent_;
        x = y = 0;
        // The parent's client size replaces the saved width and height.
        platform::GLWindow::native_client_size(parent_, w, h);
    }
    window_->set_bounds(x, y, w, h);
    viewport_->set_window_rect(x, y, w, h);
    viewport_->set_layout_rect(saved_layout_);
    window_->show();
    set_size(x, y, w, h);
    // Cleared, so a second set_windowed with no set_fullscreen in between takes the nothing-saved
    // branch above.
    saved_mode_ = 0;
    saved_parent_ = nullptr;
    return true;
}

void GLDeviceC::clear(uint32_t flags, const RgbaC& colour, float depth, int32_t stencil) {
    // glClear honours the scissor box, so scissoring is off while clearing the whole buffer and
    // then put back as it was.
    GLboolean scissor = glIsEnabled(GL_SCISSOR_TEST);
    glDisable(GL_SCISSOR_TEST);
    GLbitfield mask = 0;
    if (flags & kClearColour) {
        glClearColor(colour.r, colour.g, colour.b, colour.a);
        mask |= GL_COLOR_BUFFER_BIT;
    }
    if (flags & kClearDepth) {
        glClearDepth(depth);
        mask |= GL_DEPTH_BUFFER_BIT;
    }
    if (flags & kClearStencil) {
        glClearStencil(stencil);
        mask |= GL_STENCIL_BUFFER_BIT;
    }
    // With no flag bits set, glClear is skipped entirely.
    if (mask) glClear(mask);
    if (scissor) glEnable(GL_SCISSOR_TEST);
}

void GLDeviceC::begin_draw() {
    if (target_) target_->begin_draw();
}

void GLDeviceC::end_draw() {
    if (target_) target_->end_draw();
}

void GLDeviceC::push_state() {
    // push_state and pop_state must pair: each pushes one attribute set plus one projection and
    // one modelview matrix, and pop_state leaves the modelview matrix mode selected.
    glDepthMask(GL_TRUE);
    glPushAttrib(0xFFFFF);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
}

void GLDeviceC::pop_state() {
    glDepthMask(GL_FALSE);
    glPopAttrib();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
}

void GLDeviceC::set_size(int x, int y, int width, int height) {
    // In kModeEmbedded the window itself is moved and sized and the layout grows; every other mode
    // fits the layout to the new size.
    if (mode_ == kModeEmbedded) {
        if (window_) window_->set_bounds(x, y, width, height);
        viewport_->grow_layout(width, height);
    } else {
        viewport_->fit_layout(width, height);
    }
    // Only this window's context takes the viewport; a render target's stays its own.
    if (context_ && context_->is_current()) glViewport(0, 0, width, height);
    viewport_->set_window_rect(x, y, width, height);
}

OpenGLBufferC* GLDeviceC::create_buffer() { return new OpenGLBufferC(this); }

GraphicsBufferC* GLDeviceC::set_render_target(GraphicsBufferC* buffer) {
    // Answers the previous target so a caller can put it back; null hands drawing back to the
    // window's own context and viewport.
    GraphicsBufferC* previous = target_;
    target_ = buffer;
    if (buffer)
        buffer->activate();
    else
        activate();
    return previous;
}

// No duplicate check: a buffer remembered twice is listed twice, and forget_buffer's remove erases
// every copy.
void GLDeviceC::remember_buffer(OpenGLBufferC* buffer) { buffers_.push_back(buffer); }

void GLDeviceC::forget_buffer(OpenGLBufferC* buffer) {
    buffers_.erase(std::remove(buffers_.begin(), buffers_.end(), buffer), buffers_.end());
    // A released buffer must not stay the render target.
    if (target_ == buffer) target_ = nullptr;
}
