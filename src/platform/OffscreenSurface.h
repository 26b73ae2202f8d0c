#pragma once

#include <cstdint>
#include <memory>

namespace platform {

class GLContext;
class GLWindow;

// An offscreen drawing surface: a context of its own that shares display lists and
// textures with a window's context and draws into a framebuffer object whose colour
// image is a texture (with depth and stencil). It offers what window-system p-buffers
// with render-to-texture offer: a surface of the asked size whose image can be bound
// as a texture in the sharing contexts.
class OffscreenSurface {
public:
    enum class Error {
        kNone,
        kUnsupported,   // the driver has no framebuffer objects
        kNoWindow,      // no window to make the context current on
        kContext,       // the context could not be made or did not share
        kFormat,        // the driver refuses RGBA 8 with depth 24 and stencil 8
        kSize,          // the size is not one the driver can make
    };

    // Whether the current context's driver offers framebuffer objects (loads their
    // entry points the first time). False when no context is current.
    static bool supported();
    // The window-system extension names this layer stands in for ("WGL_ARB_pbuffer
    // WGL_ARB_render_texture WGL_ARB_pixel_format"), blank-separated as an extensions
    // string is; null when surfaces are not supported.
    static const char* extension_string();

    // A surface of width x height pixels whose context shares with `share`; `share` is
    // current on `window` again afterwards. Null on failure, with *error and, for
    // kSize, the driver's error code in *code.
    static std::unique_ptr<OffscreenSurface> create(GLWindow& window, GLContext& share, int width, int height,
                                                    Error* error, int* code);
    // Frees the framebuffer and the texture (when the window is still there to make
    // the context current on), then the context.
    ~OffscreenSurface();
    OffscreenSurface(const OffscreenSurface&) = delete;
    OffscreenSurface& operator=(const OffscreenSurface&) = delete;

    // Makes the surface's context current; drawing then goes into the surface.
    bool make_current();
    bool is_current() const;
    // True when the window the surface drew through is gone: its context can no longer
    // be made current and the surface must be made again.
    bool lost() const;

    int width() const { return width_; }
    int height() const { return height_; }
    // The texture holding the colour image (a texture name of the share group).
    uint32_t texture() const { return texture_; }
    // What glReadBuffer takes for the colour image while the context is current.
    uint32_t colour_read_buffer() const;

    // Binds the colour image as the current 2D texture of the current context.
    void bind_tex_image() const;
    // Releases the image from a texture binding: nothing to do here, the framebuffer
    // and the texture are the same storage.
    void release_tex_image() const {}

private:
    OffscreenSurface() = default;

    std::unique_ptr<GLContext> context_;
    uint32_t window_id_ = 0;
    int width_ = 0;
    int height_ = 0;
    uint32_t framebuffer_ = 0;
    uint32_t depth_stencil_ = 0;
    uint32_t texture_ = 0;
};

}  // namespace platform
