#pragma once

#include <cstdint>
#include <memory>

#include "demosystem/GraphicsBufferC.h"

class GLDeviceC;
class GLViewportC;

namespace platform {
class OffscreenSurface;
}

// An offscreen render buffer of the OpenGL device (class (0, 0x2713)): a surface with
// a context of its own that shares lists and textures with the device, its own
// viewport, and a texture through which the image reaches the device's drawing. With
// render-to-texture the surface's own image is bound; otherwise flush copies the image
// into a texture of the buffer's. Failures answer false and write a debugger line;
// nothing is shown and nothing throws. The virtual order is binding for plugin
// libraries.
class OpenGLBufferC : public GraphicsBufferC {
public:
    static ClassIdentC class_id() { return {0, 0x2713}; }

    explicit OpenGLBufferC(GraphicsDeviceC* device = nullptr);
    // Releases the surface and the viewport.
    ~OpenGLBufferC() override;

    // Operations 0 to 13.
    OpenGLBufferC* create() override;
    FamilyIdentC family_ident() override { return family::kRenderBuffer; }
    ClassIdentC class_ident() override { return class_id(); }
    const char* get_name() override { return "OpenGLBuffer"; }
    bool is_available() override { return false; }
    // The viewport family gives the buffer's own viewport.
    DeviceIfaceC* query_interface(const FamilyIdentC& family) override;
    int save(ChunkWriterC*) override { return 0; }
    int load(ChunkReaderC*) override { return 0; }

    // Operations 14 to 21.
    // Only an OpenGL device can carry the buffer; any other leaves it without one.
    void set_device(GraphicsDeviceC* device) override;
    bool init(int mode, int width, int height) override;
    void begin_draw() override {}
    void end_draw() override {}
    void flush() override;
    // Another device's class: true, nothing bound. Without a texture: false. Otherwise
    // the texture is bound and the answer is whether the surface's image was bound to
    // it just now (render-to-texture only; the copy path answers false).
    bool bind_texture(DeviceIfaceC* device, uint32_t flags) override;
    void read_pixels(int kind, void* destination) override;
    void activate() override;

    bool ready() const { return !not_ready_; }
    uint32_t texture() const { return texture_; }
    bool uses_render_to_texture() const { return render_to_texture_; }
    GLViewportC* viewport() const { return viewport_; }

    // Buffers initialised from now on copy their image into a texture of their own
    // (false) instead of binding the surface's image (true, the default where the
    // driver offers it): for drivers on which binding misbehaves, and for tests.
    static void allow_render_to_texture(bool allow);

private:
    friend class GLDeviceC;
    // Called by the device when it goes first.
    void forget_device() { device_ = nullptr; }
    void release_pbuffer();

    bool not_ready_ = true;
    GLDeviceC* device_ = nullptr;
    GLViewportC* viewport_;
    std::unique_ptr<platform::OffscreenSurface> surface_;
    int mode_ = 0;
    uint32_t texture_ = 0;
    bool bound_ = false;
    // Fixed at init: whether this buffer's texture is the surface's own image.
    bool render_to_texture_ = false;
};
