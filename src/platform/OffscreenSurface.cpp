#include "platform/OffscreenSurface.h"

#include <SDL.h>
#include <SDL_opengl.h>

#include <cstdlib>

#include "platform/GLContext.h"
#include "platform/GLWindow.h"

namespace platform {

namespace {

struct FramebufferFunctions {
    bool loaded = false;
    bool present = false;
    PFNGLGENFRAMEBUFFERSPROC gen_framebuffers = nullptr;
    PFNGLDELETEFRAMEBUFFERSPROC delete_framebuffers = nullptr;
    PFNGLBINDFRAMEBUFFERPROC bind_framebuffer = nullptr;
    PFNGLFRAMEBUFFERTEXTURE2DPROC framebuffer_texture_2d = nullptr;
    PFNGLGENRENDERBUFFERSPROC gen_renderbuffers = nullptr;
    PFNGLDELETERENDERBUFFERSPROC delete_renderbuffers = nullptr;
    PFNGLBINDRENDERBUFFERPROC bind_renderbuffer = nullptr;
    PFNGLRENDERBUFFERSTORAGEPROC renderbuffer_storage = nullptr;
    PFNGLFRAMEBUFFERRENDERBUFFERPROC framebuffer_renderbuffer = nullptr;
    PFNGLCHECKFRAMEBUFFERSTATUSPROC check_framebuffer_status = nullptr;
};

FramebufferFunctions& fb() {
    static FramebufferFunctions f;
    return f;
}

template <typename T>
bool load(T& function, const char* name) {
    function = reinterpret_cast<T>(GLContext::proc_address(name));
    return function != nullptr;
}

}  // namespace

bool OffscreenSurface::supported() {
    FramebufferFunctions& f = fb();
    if (f.loaded) return f.present;
    if (!GLContext::current()) return false;
    const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    // Framebuffer objects are core from OpenGL 3.0 on, an extension before.
    bool core = version && std::atoi(version) >= 3;
    if (!core && !SDL_GL_ExtensionSupported("GL_ARB_framebuffer_object")) {
        f.loaded = true;
        return false;
    }
    f.present = load(f.gen_framebuffers, "glGenFramebuffers") && load(f.delete_framebuffers, "glDeleteFramebuffers") &&
                load(f.bind_framebuffer, "glBindFramebuffer") &&
                load(f.framebuffer_texture_2d, "glFramebufferTexture2D") &&
                load(f.gen_renderbuffers, "glGenRenderbuffers") &&
                load(f.delete_renderbuffers, "glDeleteRenderbuffers") &&
                load(f.bind_renderbuffer, "glBindRenderbuffer") &&
                load(f.renderbuffer_storage, "glRenderbufferStorage") &&
                load(f.framebuffer_renderbuffer, "glFramebufferRenderbuffer") &&
                load(f.check_framebuffer_status, "glCheckFramebufferStatus");
    f.loaded = true;
    return f.present;
}

const char* OffscreenSurface::extension_string() {
    return supported() ? "WGL_ARB_extensions_string WGL_ARB_pbuffer WGL_ARB_render_texture WGL_ARB_pixel_format"
                       : nullptr;
}

std::unique_ptr<OffscreenSurface> OffscreenSurface::create(GLWindow& window, GLContext& share, int width, int height,
                                                           Error* error, int* code) {
    auto fail = [&](Error e, int c = 0) {
        if (error) *error = e;
        if (code) *code = c;
        share.make_current(window);
        return std::unique_ptr<OffscreenSurface>();
    };
    if (!share.make_current(window)) return fail(Error::kNoWindow);
    if (!supported()) return fail(Error::kUnsupported);
    std::unique_ptr<OffscreenSurface> s(new OffscreenSurface());
    s->window_id_ = window.id();
    s->context_ = GLContext::create(window, &share);
    if (!s->context_) return fail(Error::kContext);

    FramebufferFunctions& f = fb();
    while (glGetError() != GL_NO_ERROR) {
    }
    GLint max_texture = 0, max_renderbuffer = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &max_texture);
    glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &max_renderbuffer);
    if (width < 1 || height < 1 || width > max_texture || height > max_texture || width > max_renderbuffer ||
        height > max_renderbuffer)
        return fail(Error::kSize, GL_INVALID_VALUE);
    s->width_ = width;
    s->height_ = height;

    GLuint texture = 0, depth_stencil = 0, framebuffer = 0;
    glGenTextures(1, &texture);
    s->texture_ = texture;
    glBindTexture(GL_TEXTURE_2D, texture);
    // Without mipmaps the texture is only complete with a filter that needs none.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glBindTexture(GL_TEXTURE_2D, 0);
    if (GLenum e = glGetError(); e != GL_NO_ERROR) return fail(Error::kSize, int(e));

    f.gen_renderbuffers(1, &depth_stencil);
    s->depth_stencil_ = depth_stencil;
    f.bind_renderbuffer(GL_RENDERBUFFER, depth_stencil);
    f.renderbuffer_storage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, width, height);
    f.bind_renderbuffer(GL_RENDERBUFFER, 0);

    f.gen_framebuffers(1, &framebuffer);
    s->framebuffer_ = framebuffer;
    f.bind_framebuffer(GL_FRAMEBUFFER, framebuffer);
    f.framebuffer_texture_2d(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    f.framebuffer_renderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth_stencil);
    f.framebuffer_renderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depth_stencil);
    if (f.check_framebuffer_status(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) return fail(Error::kFormat);
    // The framebuffer stays bound in this context: everything it draws goes there.
    glDrawBuffer(GL_COLOR_ATTACHMENT0);
    glReadBuffer(GL_COLOR_ATTACHMENT0);
    glViewport(0, 0, width, height);
    share.make_current(window);
    if (error) *error = Error::kNone;
    return s;
}

OffscreenSurface::~OffscreenSurface() {
    if (!context_) return;
    GLWindow* window = GLWindow::find(window_id_);
    if (window && (framebuffer_ || depth_stencil_ || texture_)) {
        GLContext::Saved saved;
        if (context_->make_current(*window)) {
            FramebufferFunctions& f = fb();
            f.bind_framebuffer(GL_FRAMEBUFFER, 0);
            GLuint names[1] = {framebuffer_};
            if (framebuffer_) f.delete_framebuffers(1, names);
            names[0] = depth_stencil_;
            if (depth_stencil_) f.delete_renderbuffers(1, names);
            names[0] = texture_;
            if (texture_) glDeleteTextures(1, names);
        }
        // When this surface was current, the context's own deletion leaves none current.
        saved.restore();
    }
    context_.reset();
}

bool OffscreenSurface::make_current() {
    GLWindow* window = GLWindow::find(window_id_);
    return window && context_ && context_->make_current(*window);
}

bool OffscreenSurface::is_current() const { return context_ && context_->is_current(); }

bool OffscreenSurface::lost() const { return GLWindow::find(window_id_) == nullptr; }

uint32_t OffscreenSurface::colour_read_buffer() const { return GL_COLOR_ATTACHMENT0; }

void OffscreenSurface::bind_tex_image() const { glBindTexture(GL_TEXTURE_2D, texture_); }

}  // namespace platform
