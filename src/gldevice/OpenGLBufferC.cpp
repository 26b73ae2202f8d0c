/*
 * Renders into an offscreen surface whose context shares lists and textures with the device, then
 * hands the image to the device's drawing as a texture. init creates the surface on the device's
 * window and context, sizes the buffer's viewport to it and in texture mode prepares the texture;
 * activate makes the surface current for drawing, rebuilding it when lost; flush copies the image
 * into the buffer's own texture when render-to-texture is off; bind_texture then binds it in the
 * caller's context. The extension flags are shared by every buffer in the process.
 */
#include "gldevice/OpenGLBufferC.h"

#include <algorithm>

#include "gldevice/GLDeviceC.h"
#include "gldevice/GLErrorCheck.h"
#include "gldevice/GLViewportC.h"
#include "platform/DebugLog.h"
#include "platform/GLContext.h"
#include "platform/GLHeaders.h"
#include "platform/GLWindow.h"
#include "platform/OffscreenSurface.h"

using platform::OffscreenSurface;

namespace {

// loaded is set only on success, so a failed check is tried again at the next init; the allowed
// flag is read at each init, not here.
struct Extensions {
    bool loaded = false;
    bool render_to_texture = false;
    bool render_to_texture_allowed = true;
};

Extensions& extensions() {
    static Extensions e;
    return e;
}

// What the window system's p-buffer extensions promise comes from the offscreen
// layer, which needs framebuffer objects of the current context's driver; binding the
// image as a texture comes with them.
bool load_extensions() {
    Extensions& e = extensions();
    if (e.loaded) return true;
    if (!OffscreenSurface::supported()) return false;
    e.render_to_texture = true;
    platform::debug_output("Bind tex image OK\n");
    e.loaded = true;
    return true;
}

void unbind_textures() {
    glBindTexture(GL_TEXTURE_2D, 0);
    glBindTexture(GL_TEXTURE_1D, 0);
}

// Makes the surface current for one operation when it is not, and puts back what was
// current afterwards.
class SurfaceScope {
public:
    // saved_ is declared first, so it is constructed before the surface is made current. ok_ is
    // true when the surface was already current, and only a switch is undone.
    explicit SurfaceScope(OffscreenSurface& surface) : switched_(!surface.is_current()) {
        ok_ = !switched_ || surface.make_current();
    }
    ~SurfaceScope() {
        if (switched_) saved_.restore();
    }
    bool ok() const { return ok_; }

private:
    platform::GLContext::Saved saved_;
    bool switched_;
    bool ok_;
};

}  // namespace

void OpenGLBufferC::allow_render_to_texture(bool allow) { extensions().render_to_texture_allowed = allow; }

OpenGLBufferC::OpenGLBufferC(GraphicsDeviceC* device) : viewport_(new GLViewportC()) { set_device(device); }

// The device is told only while still attached; a device that goes first clears device_ through
// forget_device.
OpenGLBufferC::~OpenGLBufferC() {
    release_pbuffer();
    viewport_->release();
    if (device_) device_->forget_buffer(this);
}

OpenGLBufferC* OpenGLBufferC::create() { return new OpenGLBufferC(device_); }

DeviceIfaceC* OpenGLBufferC::query_interface(const FamilyIdentC& family) {
    return family == family::kViewport ? viewport_ : nullptr;
}

// A device of any other class, or null, leaves device_ null, so init then fails for want of a
// window.
void OpenGLBufferC::set_device(GraphicsDeviceC* device) {
    if (device_) device_->forget_buffer(this);
    device_ = device && device->class_ident() == GLDeviceC::class_id() ? static_cast<GLDeviceC*>(device) : nullptr;
    if (device_) device_->remember_buffer(this);
}

void OpenGLBufferC::release_pbuffer() {
    if (surface_) {
        // The buffer's own texture goes with a context of its share group current.
        if (texture_ && !render_to_texture_) {
            SurfaceScope scope(*surface_);
            if (scope.ok()) {
                GLuint name = texture_;
                glDeleteTextures(1, &name);
            }
        }
        // A surface still current is released from the thread before it is destroyed.
        if (surface_->is_current()) platform::GLContext::make_none_current();
        surface_.reset();
    }
    // Reset even without a surface, so the buffer is always left not ready.
    texture_ = 0;
    bound_ = false;
    not_ready_ = true;
}

bool OpenGLBufferC::init(int mode, int width, int height) {
    // Cleared first so every failure below leaves the buffer not ready; mode_ and readiness are
    // set only at the end.
    not_ready_ = true;
    platform::GLWindow* window = device_ ? device_->get_window() : nullptr;
    // The extensions are those of the device's context.
    if (window) device_->activate();
    if (!load_extensions()) {
        platform::debug_output("init extensions failed.\n");
        return false;
    }
    // An existing surface is dropped only once the extension check has passed.
    release_pbuffer();
    if (!window || !device_->get_glrc()) {
        platform::debug_output("pbuffer creation error:  Couldn't find a suitable pixel format.\n");
        return false;
    }
    device_->activate();

    OffscreenSurface::Error error = OffscreenSurface::Error::kNone;
    int code = 0;
    surface_ = OffscreenSurface::create(*window, *device_->get_glrc(), width, height, &error, &code);
    if (!surface_) {
        // code is reported only for a size failure; the other errors carry a fixed message.
        switch (error) {
        case OffscreenSurface::Error::kSize:
            platform::debug_log("pbuffer creation error:  wglCreatePbufferARB() failed (%d)\n", code);
            gl_error_check("pbuffer creation.\n");
            break;
        case OffscreenSurface::Error::kNoWindow:
            platform::debug_output("pbuffer creation error:  wglGetPbufferDCARB() failed\n");
            break;
        case OffscreenSurface::Error::kContext:
            platform::debug_output("pbuffer creation error:  wglCreateContext() failed\n");
            break;
        default:
            platform::debug_output("pbuffer creation error:  Couldn't find a suitable pixel format.\n");
            break;
        }
        return false;
    }
    // The viewport takes the surface's actual size; a zero width or height skips the viewport and
    // the texture but still counts as success.
    int w = surface_->width(), h = surface_->height();
    platform::debug_log("Created a %d x %d pbuffer\n", w, h);

    render_to_texture_ = extensions().render_to_texture && extensions().render_to_texture_allowed;
    if (w && h) {
        viewport_->set_window_rect(0, 0, w, h);
        if (mode == kModeTexture) {
            // The texture is made with the surface current so it belongs to its share group;
            // bindings are cleared on the previous context first, and saved puts that context
            // back.
            platform::GLContext::Saved saved;
            unbind_textures();
            surface_->make_current();
            if (render_to_texture_) {
                // The surface's image is the texture.
                texture_ = surface_->texture();
            } else {
                GLuint name = 0;
                glGenTextures(1, &name);
                texture_ = name;
            }
            glBindTexture(GL_TEXTURE_2D, texture_);
            glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
            // In the copy path storage of the viewport's size is allocated without data; flush
            // fills it with glCopyTexSubImage2D.
            if (!render_to_texture_)
                glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, viewport_->get_width(), viewport_->get_height(), 0, GL_RGB,
                             GL_FLOAT, nullptr);
            glBindTexture(GL_TEXTURE_2D, 0);
            saved.restore();
        }
    }
    gl_error_check("OpenGLBufferC::init() [done]");
    mode_ = mode;
    not_ready_ = false;
    return true;
}

void OpenGLBufferC::activate() {
    if (!surface_) return;
    unbind_textures();
    // The image is released from the texture before drawing into it, and bound_ cleared so the
    // next bind_texture binds it again.
    if (render_to_texture_) {
        surface_->release_tex_image();
        bound_ = false;
    }
    surface_->make_current();
    if (surface_->lost()) {
        // Its window is gone (the device opened a new one): make it again on the
        // device's current window, then draw into the new one.
        int w = viewport_->get_width(), h = viewport_->get_height();
        release_pbuffer();
        // init activates the device's context, so the new surface must be made current again; on
        // either failure the viewport is not applied.
        if (!init(mode_, w, h) || !surface_->make_current()) return;
    }
    glViewport(0, 0, viewport_->get_width(), viewport_->get_height());
    viewport_->apply();
}

void OpenGLBufferC::flush() {
    if (!surface_) return;
    // The copy reads the surface's image, whichever context the caller left current.
    SurfaceScope scope(*surface_);
    if (!scope.ok()) return;
    glFlush();
    if (mode_ == kModeTexture && !render_to_texture_ && texture_) {
        glBindTexture(GL_TEXTURE_2D, texture_);
        gl_error_check("OpenGLBufferC::flush() [bind]");
        // Only the overlap is copied: a 512 by 512 viewport on a 500 by 600 surface copies 500 by
        // 512.
        int w = std::min(viewport_->get_width(), surface_->width());
        int h = std::min(viewport_->get_height(), surface_->height());
        glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, w, h);
        gl_error_check("OpenGLBufferC::flush() [copy]");
        glBindTexture(GL_TEXTURE_2D, 0);
    }
}

bool OpenGLBufferC::bind_texture(DeviceIfaceC* device, uint32_t flags) {
    if (!device || device->class_ident() != GLDeviceC::class_id()) return true;
    if (!texture_) return false;
    gl_error_check("OpenGLBufferC::bind_texture [has tex ID]");
    glBindTexture(GL_TEXTURE_2D, texture_);
    gl_error_check("OpenGLBufferC::bind_texture [bind]");
    GLint wrap = (flags & kBindClamp) ? GL_CLAMP_TO_EDGE : GL_REPEAT;
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
    // bound_ keeps the image from being bound twice between activates, so true comes only from the
    // first call after activate.
    if (render_to_texture_ && !bound_ && surface_) {
        // Binding the image cannot fail here: the texture is the image.
        surface_->bind_tex_image();
        bound_ = true;
        return true;
    }
    return false;
}

// Unknown kinds read nothing. Pack alignment 1 and zero row length make rows tight, so destination
// must hold width times height pixels: a 640 by 480 RGB read fills 921600 bytes, a depth read
// four-byte floats per pixel.
void OpenGLBufferC::read_pixels(int kind, void* destination) {
    if (!surface_ || !destination) return;
    GLenum format, type = GL_UNSIGNED_BYTE;
    switch (kind) {
    case kPixelsRgb: format = GL_RGB; break;
    case kPixelsRgba: format = GL_RGBA; break;
    case kPixelsAlpha: format = GL_ALPHA; break;
    case kPixelsDepth: format = GL_DEPTH_COMPONENT; type = GL_FLOAT; break;
    case kPixelsStencil: format = GL_STENCIL_INDEX; break;
    default: return;
    }
    SurfaceScope scope(*surface_);
    if (!scope.ok()) return;
    // The context's read buffer and client pixel-store state are saved and put back, so the
    // caller's settings survive.
    GLint read_buffer = 0;
    glGetIntegerv(GL_READ_BUFFER, &read_buffer);
    glReadBuffer(surface_->colour_read_buffer());
    glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
    glPixelStorei(GL_PACK_SWAP_BYTES, GL_FALSE);
    glPixelStorei(GL_PACK_LSB_FIRST, GL_FALSE);
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    glPixelStorei(GL_PACK_SKIP_ROWS, 0);
    glPixelStorei(GL_PACK_SKIP_PIXELS, 0);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, viewport_->get_width(), viewport_->get_height(), format, type, destination);
    glPopClientAttrib();
    glReadBuffer(GLenum(read_buffer));
}
