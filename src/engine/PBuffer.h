#pragma once

#include <cstdint>
#include <memory>

namespace platform {
class OffscreenSurface;
}

namespace vexcode {

// The OpenGL extensions the engine and the glow effect use, loaded once per process
// from the current context. The window-system p-buffer names (WGL_ARB_pbuffer,
// WGL_ARB_render_texture, WGL_ARB_pixel_format) are answered by the offscreen layer,
// which provides what they promise; their entry points are that layer's.
struct GLExtensions {
    bool loaded = false;
    bool imaging = false;
    bool multitexture = false;
    bool texture_env_add = false;
    bool texture_env_combine = false;
    bool texture_env_dot3 = false;
    bool texture_compression = false;
    bool pbuffer = false;
    bool render_texture = false;
    bool pixel_format = false;

    void (*glBlendEquation)(unsigned int) = nullptr;
    void (*glActiveTextureARB)(unsigned int) = nullptr;
    void (*glClientActiveTextureARB)(unsigned int) = nullptr;
    void (*glMultiTexCoord2fARB)(unsigned int, float, float) = nullptr;
    void (*glCompressedTexImage2DARB)(unsigned int, int, unsigned int, int, int, int, int, const void*) = nullptr;
    void (*glCompressedTexSubImage2DARB)(unsigned int, int, int, int, int, int, unsigned int, int,
                                         const void*) = nullptr;
    void (*glGetCompressedTexImageARB)(unsigned int, int, void*) = nullptr;
};

// The process-wide extension state (all off until loadExtensions ran).
const GLExtensions& glExtensions();

// Whether `name` is one blank-separated word of `list`: at its start or after a blank,
// and followed by a blank or its end. A null list holds nothing.
bool extensionInList(const char* list, const char* name);

// Whether the current context offers the extension. Empty names and names with a
// blank never match; "WGL_" names are looked up in the window-system string, the
// others in the OpenGL extensions string.
bool extensionPresent(const char* name);

// Tests every extension in order and takes its entry points; needs a current
// context. Later calls load again (another driver may be current by then).
void loadExtensions();

// Replaces the process-wide state, so the fall-backs for drivers without an extension
// can be exercised on one that has it; the next loadExtensions reads the driver again.
void setExtensions(const GLExtensions& extensions);

// True when the p-buffer, render-texture and pixel-format extensions are all there.
bool pbuffersAvailable();

// An offscreen RGBA render target that can be bound as a texture: a context of its
// own that shares textures and lists with the context current at creation. The caller
// switches back to its window's context after beginRendering.
class PBuffer {
public:
    PBuffer();
    ~PBuffer();
    PBuffer(const PBuffer&) = delete;
    PBuffer& operator=(const PBuffer&) = delete;

    // Makes a p-buffer of (at most) width x height for the current context; the size
    // granted is read back with getWidth and getHeight. Throws RuntimeException with
    // the reason; the object is then released.
    void create(int width, int height);
    void release();
    // Makes the p-buffer's context current (its image leaves any texture binding).
    void beginRendering();
    // Binds the p-buffer's image as the current 2D texture of the current context.
    void bindAsTexture();

    bool isCreated() const { return created_; }
    // True when the window the p-buffer was made on is gone: it cannot be drawn into
    // any more and must be made again.
    bool isLost() const;
    int getWidth() const { return width_; }
    int getHeight() const { return height_; }
    uint32_t getTexture() const { return texture_; }

private:
    bool created_ = false;
    std::unique_ptr<platform::OffscreenSurface> surface_;
    int width_ = 0;
    int height_ = 0;
    uint32_t texture_ = 0;
};

}  // namespace vexcode
