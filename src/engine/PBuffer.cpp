#include "engine/PBuffer.h"

#include <cstring>

#include "platform/GLContext.h"
#include "platform/GLHeaders.h"
#include "platform/GLWindow.h"
#include "platform/OffscreenSurface.h"
#include "support/RuntimeException.h"

namespace vexcode {

namespace {

GLExtensions g_extensions;

template <typename T>
bool take(T& function, const char* name) {
    function = reinterpret_cast<T>(platform::GLContext::proc_address(name));
    return function != nullptr;
}

}  // namespace

const GLExtensions& glExtensions() { return g_extensions; }

void setExtensions(const GLExtensions& extensions) { g_extensions = extensions; }

bool extensionInList(const char* list, const char* name) {
    if (!list || !name) return false;
    const size_t n = std::strlen(name);
    if (n == 0) return false;
    for (const char* p = list; (p = std::strstr(p, name)) != nullptr; ++p) {
        const bool starts = p == list || p[-1] == ' ';
        const bool ends = p[n] == ' ' || p[n] == '\0';
        if (starts && ends) return true;
    }
    return false;
}

bool extensionPresent(const char* name) {
    if (!name || !*name || std::strchr(name, ' ')) return false;
    if (!platform::GLContext::current()) return false;
    if (std::strncmp(name, "WGL_", 4) == 0) return extensionInList(platform::OffscreenSurface::extension_string(), name);
    return extensionInList(reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS)), name);
}

void loadExtensions() {
    GLExtensions& e = g_extensions;
    e = GLExtensions();
    e.imaging = extensionPresent("GL_ARB_imaging") && take(e.glBlendEquation, "glBlendEquation");
    if (extensionPresent("GL_ARB_multitexture")) {
        e.multitexture = take(e.glActiveTextureARB, "glActiveTextureARB") &
                         take(e.glClientActiveTextureARB, "glClientActiveTextureARB") &
                         take(e.glMultiTexCoord2fARB, "glMultiTexCoord2fARB");
    }
    e.texture_env_add = extensionPresent("GL_ARB_texture_env_add");
    e.texture_env_combine = extensionPresent("GL_ARB_texture_env_combine");
    e.texture_env_dot3 = extensionPresent("GL_ARB_texture_env_dot3");
    if (extensionPresent("GL_ARB_texture_compression")) {
        e.texture_compression = take(e.glCompressedTexImage2DARB, "glCompressedTexImage2DARB") &
                                take(e.glCompressedTexSubImage2DARB, "glCompressedTexSubImage2DARB") &
                                take(e.glGetCompressedTexImageARB, "glGetCompressedTexImageARB");
    }
    // The offscreen layer implements these three itself: no entry points to take.
    e.pbuffer = extensionPresent("WGL_ARB_pbuffer");
    e.render_texture = extensionPresent("WGL_ARB_render_texture");
    e.pixel_format = extensionPresent("WGL_ARB_pixel_format");
    e.loaded = true;
}

bool pbuffersAvailable() { return g_extensions.pbuffer && g_extensions.render_texture && g_extensions.pixel_format; }

PBuffer::PBuffer() = default;

PBuffer::~PBuffer() { release(); }

void PBuffer::create(int width, int height) {
    release();
    const GLExtensions& e = g_extensions;
    if (!e.render_texture) VX_THROW("OpenGL extension WGL_ARB_render_texture missing.");
    if (!e.pixel_format) VX_THROW("OpenGL extension WGL_ARB_pixel_format missing.");
    if (!e.pbuffer) VX_THROW("OpenGL extension WGL_ARB_pbuffer missing.");
    platform::GLWindow* window = platform::GLContext::current_window();
    platform::GLContext* context = platform::GLContext::current();
    if (!window) VX_THROW("Current OpenGL device context is NULL.");
    if (!context) VX_THROW("Current OpenGL rendering context is NULL.");

    platform::OffscreenSurface::Error error = platform::OffscreenSurface::Error::kNone;
    int code = 0;
    surface_ = platform::OffscreenSurface::create(*window, *context, width, height, &error, &code);
    if (!surface_) {
        switch (error) {
        case platform::OffscreenSurface::Error::kNoWindow:
            VX_THROW("Unable to get OpenGL device context for p-buffer.");
        case platform::OffscreenSurface::Error::kContext:
            VX_THROW("Unable to create OpenGL rendering context for p-buffer.");
        case platform::OffscreenSurface::Error::kUnsupported:
        case platform::OffscreenSurface::Error::kFormat:
            VX_THROW("Unable to find a suitable pixel format (RGBA) for p-buffer.");
        default:
            VX_THROW("Unable to create OpenGL p-buffer.");
        }
    }
    width_ = surface_->width();
    height_ = surface_->height();
    texture_ = surface_->texture();
    if (!texture_) {
        release();
        VX_THROW("Unable to create OpenGL texture object for p-buffer.");
    }
    // The creating context is current again: set the texture up in it.
    glBindTexture(GL_TEXTURE_2D, texture_);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    created_ = true;
}

void PBuffer::release() {
    if (surface_) {
        if (surface_->is_current()) platform::GLContext::make_none_current();
        // The surface deletes its image (our texture) with its framebuffer.
        surface_.reset();
    }
    created_ = false;
    width_ = height_ = 0;
    texture_ = 0;
}

bool PBuffer::isLost() const { return created_ && surface_->lost(); }

void PBuffer::beginRendering() {
    if (!created_) return;
    surface_->release_tex_image();
    surface_->make_current();
}

void PBuffer::bindAsTexture() {
    if (!created_) return;
    glBindTexture(GL_TEXTURE_2D, texture_);
    surface_->bind_tex_image();
}

}  // namespace vexcode
