#pragma once

#include <memory>
#include <string>
#include <vector>

#include "demosystem/Box2C.h"
#include "demosystem/GraphicsDeviceC.h"
#include "gldevice/OpenGLBufferC.h"
#include "platform/DisplayMode.h"
#include "platform/GLWindow.h"

class GLGuiDrawC;
class GLViewportC;

namespace platform {
class GLContext;
}

// The "OpenGL Device Driver" (class (0, 0x2710)): one window with its OpenGL context,
// the display mode for full-screen play, the viewport and drawing interfaces, and
// offscreen buffers as render targets. Every window context shares display lists and
// textures with one main shared context, made with the first window and deleted with
// the last, so objects made through one device are usable through every other. The
// window's messages reach window_proc when whoever runs the loop dispatches them; a
// close request or Esc posts the stop message to the window. The virtual order is
// binding for plugin libraries.
class GLDeviceC : public GraphicsDeviceC {
public:
    static ClassIdentC class_id() { return {0, 0x2710}; }

    GLDeviceC();
    // Destroys the window when there is one; releases the viewport and the drawing
    // interface.
    ~GLDeviceC() override;

    // Operations 0 to 13.
    GLDeviceC* create() override { return new GLDeviceC(); }
    FamilyIdentC family_ident() override { return family::kGraphicsDevice; }
    ClassIdentC class_ident() override { return class_id(); }
    const char* get_name() override { return "OpenGL Device Driver"; }
    bool is_available() override { return true; }
    // The viewport (the render target's while one is set) or the drawing interface.
    DeviceIfaceC* query_interface(const FamilyIdentC& family) override;
    int save(ChunkWriterC*) override { return 0; }
    int load(ChunkReaderC*) override { return 0; }

    // Operations 14 to 31.
    bool init(void* instance, void* parent_window, int child_id, int mode, int width, int height, int bits_per_pixel,
              void* notifier) override;
    void destroy_window() override;
    void flush() override;
    void activate() override;
    platform::GLWindow* get_window() override { return window_.get(); }
    bool show_info_dialog() override;
    bool set_fullscreen(int width, int height, int bits_per_pixel) override;
    bool set_windowed() override;
    void clear(uint32_t flags, const RgbaC& colour, float depth, int32_t stencil) override;
    void begin_draw() override;
    void end_draw() override;
    void push_state() override;
    void pop_state() override;
    void set_size(int x, int y, int width, int height) override;
    OpenGLBufferC* create_buffer() override;
    GraphicsBufferC* set_render_target(GraphicsBufferC* buffer) override;
    platform::GLWindow* get_dc() override { return window_.get(); }
    platform::GLContext* get_glrc() override { return context_.get(); }

    // The index of the display mode full screen uses for width x height at `bits` bits
    // per pixel: the first mode, in the order the list holds them, with exactly those
    // bits and at least that size. -1 when none fits.
    static int choose_display_mode(const std::vector<platform::DisplayMode>& modes, int width, int height, int bits);

    // The text of the driver information dialog.
    std::string driver_info_text();

    int get_mode() const { return mode_; }
    bool display_mode_changed() const { return display_mode_changed_; }
    void* get_notifier() const { return notifier_; }
    GraphicsBufferC* get_render_target() const { return target_; }
    GLViewportC* viewport() const { return viewport_; }
    GLGuiDrawC* gui_draw() const { return gui_; }
    // Device windows that hold a context, in this process.
    static int window_count();

private:
    friend class OpenGLBufferC;
    void remember_buffer(OpenGLBufferC* buffer);
    void forget_buffer(OpenGLBufferC* buffer);

    bool create_window(const platform::WindowParams& params);
    void window_proc(const platform::WindowMessage& message);
    void close_request();
    bool enter_fullscreen(int width, int height, int bits, platform::DisplayMode& chosen);
    static platform::WindowStyle style_of(int mode);

    std::unique_ptr<platform::GLWindow> window_;
    std::unique_ptr<platform::GLContext> context_;
    // What set_fullscreen saved for set_windowed.
    platform::WindowStyle saved_style_ = platform::WindowStyle::kOverlapped;
    int saved_mode_ = 0;
    void* saved_parent_ = nullptr;
    int saved_rect_[4] = {0, 0, 0, 0};
    Box2C saved_layout_;
    void* parent_ = nullptr;
    int child_id_ = 0;
    int mode_ = 0;
    bool display_mode_changed_ = false;
    GLViewportC* viewport_;
    GLGuiDrawC* gui_;
    void* notifier_ = nullptr;
    GraphicsBufferC* target_ = nullptr;
    // Buffers made for this device, told when it goes first.
    std::vector<OpenGLBufferC*> buffers_;
};
