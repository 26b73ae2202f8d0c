/*
 * Provides the glow's small offscreen surface as a square RGBA8 texture attached to a framebuffer
 * object, on drivers reporting OpenGL 2 or later with the needed entry points. create makes both
 * in the current context and records that context and its window; release deletes them only while
 * that window still exists. A pass is bracketed by begin_drawing and end_drawing: begin saves
 * attributes, program, framebuffer bindings and texture matrices, points drawing at the surface
 * and resets state to new-context defaults, and end puts all of it back. pause and resume hand the
 * window's framebuffers back mid-pass.
 */
#include "effects/GlowSurfaceC.h"

#include <cstdlib>
#include <initializer_list>

#include "platform/GLContext.h"
#include "platform/GLHeaders.h"
#include "platform/GLWindow.h"
#include "support/RuntimeException.h"

namespace {

// OpenGL 1.3 to 3.0 names, which the 1.x headers need not carry.
constexpr unsigned kFramebuffer = 0x8D40;
constexpr unsigned kColourAttachment0 = 0x8CE0;
constexpr unsigned kFramebufferComplete = 0x8CD5;
constexpr unsigned kFramebufferBinding = 0x8CA6;  // the draw framebuffer's
constexpr unsigned kReadFramebufferBinding = 0x8CAA;
constexpr unsigned kReadFramebuffer = 0x8CA8, kDrawFramebuffer = 0x8CA9;
constexpr unsigned kCurrentProgram = 0x8B8D;
constexpr unsigned kActiveTexture = 0x84E0;
constexpr unsigned kTexture0 = 0x84C0;
constexpr unsigned kMaxTextureUnits = 0x84E2;
constexpr unsigned kTexture3D = 0x806F;
constexpr unsigned kTextureCubeMap = 0x8513;
constexpr unsigned kTextureRectangle = 0x84F5;
constexpr unsigned kColourSum = 0x8458;
constexpr unsigned kFogCoordSource = 0x8450;
constexpr unsigned kFragmentDepth = 0x8452;
constexpr unsigned kRgba8 = 0x8058;
constexpr unsigned kCombine = 0x8570, kCombineRgb = 0x8571, kCombineAlpha = 0x8572;
constexpr unsigned kSource0Rgb = 0x8580, kSource0Alpha = 0x8588;
constexpr unsigned kOperand0Rgb = 0x8590, kOperand0Alpha = 0x8598;
constexpr unsigned kRgbScale = 0x8573;
constexpr unsigned kPrevious = 0x8578, kConstant = 0x8576;

// Filled once per process by supported(): loaded marks that the attempt was made, present whether
// every entry point was found.
struct Functions {
    bool loaded = false;
    bool present = false;
    void (*gen_framebuffers)(int, unsigned*) = nullptr;
    void (*delete_framebuffers)(int, const unsigned*) = nullptr;
    void (*bind_framebuffer)(unsigned, unsigned) = nullptr;
    void (*framebuffer_texture_2d)(unsigned, unsigned, unsigned, unsigned, int) = nullptr;
    unsigned (*check_framebuffer_status)(unsigned) = nullptr;
    void (*use_program)(unsigned) = nullptr;
    void (*active_texture)(unsigned) = nullptr;
};

Functions g_gl;

template <typename T>
bool load(T& f, const char* name) {
    f = reinterpret_cast<T>(platform::GLContext::proc_address(name));
    return f != nullptr;
}

// What a texture unit starts with in a new context, for the parts the bright pass
// does not set itself: no other target enabled (a cube map or a 3D texture would win
// over the 2D one), no generated coordinates, the identity texture matrix, and the
// combiner's defaults for what the pass leaves alone.
void unit_defaults(unsigned unit, bool keep_2d) {
    g_gl.active_texture(kTexture0 + unit);
    // Units 0 and 1 keep the 2D setting the pass gives them; higher units lose it as well, so they
    // add nothing.
    if (!keep_2d) glDisable(GL_TEXTURE_2D);
    glDisable(GL_TEXTURE_1D);
    glDisable(kTexture3D);
    glDisable(kTextureCubeMap);
    glDisable(kTextureRectangle);
    for (GLenum gen : std::initializer_list<GLenum>{GL_TEXTURE_GEN_S, GL_TEXTURE_GEN_T, GL_TEXTURE_GEN_R,
                                                    GL_TEXTURE_GEN_Q})
        glDisable(gen);
    // The window keeps its own matrix: matrices are not saved with the state.
    glMatrixMode(GL_TEXTURE);
    // Pushed once per unit here and popped once per unit in end_drawing.
    glPushMatrix();
    glLoadIdentity();
    // Only units 0 and 1, which the pass combines with, get their texture environment reset.
    if (!keep_2d) return;
    static const float kZero[4] = {0, 0, 0, 0};
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, kZero);
    glTexEnvi(GL_TEXTURE_ENV, kCombineRgb, GL_MODULATE);
    glTexEnvi(GL_TEXTURE_ENV, kCombineAlpha, GL_MODULATE);
    const GLenum sources[3] = {GL_TEXTURE, kPrevious, kConstant};
    for (unsigned i = 0; i < 3; ++i) {
        // Arguments 0 to 2 are texture, previous and constant; each argument's enum is the first
        // one plus i, as these enums run consecutively.
        glTexEnvi(GL_TEXTURE_ENV, kSource0Rgb + i, GLint(sources[i]));
        glTexEnvi(GL_TEXTURE_ENV, kSource0Alpha + i, GLint(sources[i]));
        glTexEnvi(GL_TEXTURE_ENV, kOperand0Rgb + i, i < 2 ? GL_SRC_COLOR : GL_SRC_ALPHA);
        glTexEnvi(GL_TEXTURE_ENV, kOperand0Alpha + i, GL_SRC_ALPHA);
    }
    glTexEnvf(GL_TEXTURE_ENV, kRgbScale, 1.0f);
    glTexEnvf(GL_TEXTURE_ENV, GL_ALPHA_SCALE, 1.0f);
}

}  // namespace

bool GlowSurfaceC::supported() {
    Functions& f = g_gl;
    // The first result with a context is kept for the process, whatever context is current later.
    if (f.loaded) return f.present;
    // Without a context nothing is cached, so a later call can still try.
    if (!platform::GLContext::current()) return false;
    const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    // The short circuit stops at the first missing entry point, leaving present false.
    f.present = version && std::atoi(version) >= 2 && load(f.gen_framebuffers, "glGenFramebuffers") &&
                load(f.delete_framebuffers, "glDeleteFramebuffers") && load(f.bind_framebuffer, "glBindFramebuffer") &&
                load(f.framebuffer_texture_2d, "glFramebufferTexture2D") &&
                load(f.check_framebuffer_status, "glCheckFramebufferStatus") && load(f.use_program, "glUseProgram") &&
                load(f.active_texture, "glActiveTexture");
    f.loaded = true;
    return f.present;
}

GlowSurfaceC::~GlowSurfaceC() { release(); }

void GlowSurfaceC::create(int size) {
    // Any earlier surface is dropped first, so calling create again remakes it.
    release();
    if (!platform::GLContext::current()) VX_THROW("Current OpenGL rendering context is NULL.");
    if (!supported()) VX_THROW("Unable to create OpenGL p-buffer.");
    // Clears errors already pending, so the check after the upload sees only this setup's.
    while (glGetError() != GL_NO_ERROR) {
    }
    GLuint texture = 0;
    glGenTextures(1, &texture);
    if (!texture) VX_THROW("Unable to create OpenGL texture object for p-buffer.");
    // Recorded before the checks below, so release can delete the texture if they fail.
    texture_ = texture;
    context_ = platform::GLContext::current();
    platform::GLWindow* window = platform::GLContext::current_window();
    window_id_ = window ? window->id() : 0;
    size_ = size;
    GLint bound = 0;
    // The caller's 2D binding is put back once the texture is set up.
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // Storage only: the contents are undefined until a pass draws into them.
    glTexImage2D(GL_TEXTURE_2D, 0, GLint(kRgba8), size, size, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glBindTexture(GL_TEXTURE_2D, GLuint(bound));
    if (glGetError() != GL_NO_ERROR) {
        release();
        VX_THROW("Unable to create OpenGL p-buffer.");
    }
    GLuint framebuffer = 0;
    g_gl.gen_framebuffers(1, &framebuffer);
    framebuffer_ = framebuffer;
    g_gl.bind_framebuffer(kFramebuffer, framebuffer);
    g_gl.framebuffer_texture_2d(kFramebuffer, kColourAttachment0, GL_TEXTURE_2D, texture, 0);
    const bool complete = g_gl.check_framebuffer_status(kFramebuffer) == kFramebufferComplete;
    // Binds 0 back rather than whatever was bound before create.
    g_gl.bind_framebuffer(kFramebuffer, 0);
    if (!complete) {
        release();
        VX_THROW("Unable to find a suitable pixel format (RGBA) for p-buffer.");
    }
}

void GlowSurfaceC::release() {
    // The texture is the share group's; the framebuffer is its context's alone. Without
    // the window the names went with its contexts.
    if (platform::GLWindow::find(window_id_) && platform::GLContext::current()) {
        // The framebuffer is deleted only from the context that made it; from another context of
        // the group its name is just dropped.
        if (framebuffer_ && platform::GLContext::current() == context_) g_gl.delete_framebuffers(1, &framebuffer_);
        if (texture_) {
            GLuint name = texture_;
            glDeleteTextures(1, &name);
        }
    }
    // Cleared in every case, so a second release deletes nothing.
    context_ = nullptr;
    window_id_ = 0;
    framebuffer_ = texture_ = 0;
    size_ = 0;
}

// Like the p-buffer it replaces, the surface goes with the window it was made on.
bool GlowSurfaceC::lost() const { return created() && !platform::GLWindow::find(window_id_); }

void GlowSurfaceC::begin_drawing() {
    // A nested begin is ignored, so the saved state is taken only once.
    if (!created() || drawing_) return;
    drawing_ = true;
    // The program, framebuffer bindings and texture matrices are not attribute state, so they are
    // saved separately below.
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    GLint program = 0;
    glGetIntegerv(kCurrentProgram, &program);
    saved_program_ = program;
    // The pass draws fixed-function; end_drawing puts the program back.
    if (program) g_gl.use_program(0);
    // What the window draws into: its own framebuffer, or an offscreen buffer's.
    GLint target = 0, source = 0;
    glGetIntegerv(kFramebufferBinding, &target);
    glGetIntegerv(kReadFramebufferBinding, &source);
    target_ = uint32_t(target);
    source_ = uint32_t(source);
    // Drawn from another context of the share group (an offscreen buffer's), the
    // texture is reached through a framebuffer of that context's own, for this pass.
    bound_ = framebuffer_;
    // The surface's framebuffer belongs to the context that made it, so from another context a
    // temporary one is attached to the shared texture; end_drawing deletes it.
    if (platform::GLContext::current() != context_) {
        GLuint framebuffer = 0;
        g_gl.gen_framebuffers(1, &framebuffer);
        g_gl.bind_framebuffer(kFramebuffer, framebuffer);
        g_gl.framebuffer_texture_2d(kFramebuffer, kColourAttachment0, GL_TEXTURE_2D, texture_, 0);
        bound_ = framebuffer;
    }
    g_gl.bind_framebuffer(kFramebuffer, bound_);
    // The viewport covers the whole square surface, so the pass draws in surface pixels.
    glViewport(0, 0, size_, size_);
    // The state a new context starts with, where the window's could change what the
    // pass draws; the pass sets the rest itself.
    for (GLenum cap : std::initializer_list<GLenum>{GL_BLEND, GL_LIGHTING, GL_CULL_FACE, GL_SCISSOR_TEST, GL_STENCIL_TEST, GL_COLOR_LOGIC_OP,
                       GL_POLYGON_OFFSET_FILL, GL_POLYGON_STIPPLE, GL_POLYGON_SMOOTH, GLenum(kColourSum), GL_CLIP_PLANE0,
                       GL_CLIP_PLANE1, GL_CLIP_PLANE2, GL_CLIP_PLANE3, GL_CLIP_PLANE4, GL_CLIP_PLANE5})
        glDisable(cap);
    glEnable(GL_DITHER);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glShadeModel(GL_SMOOTH);
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    glFogi(GLenum(kFogCoordSource), GLint(kFragmentDepth));
    // Stays 2 if the query leaves it unset.
    GLint units = 2;
    glGetIntegerv(kMaxTextureUnits, &units);
    // Kept so end_drawing pops exactly the units pushed here.
    units_ = units;
    // Highest unit first and unit 0 last, so unit 0 is the active unit the pass starts with.
    for (int u = units - 1; u >= 0; --u) unit_defaults(unsigned(u), u < 2);
    // unit_defaults left the texture matrix selected.
    glMatrixMode(GL_MODELVIEW);
}

void GlowSurfaceC::pause() {
    if (!drawing_) return;
    // Draw and read are restored separately, since the window may draw to one framebuffer and read
    // from another.
    g_gl.bind_framebuffer(kDrawFramebuffer, target_);
    g_gl.bind_framebuffer(kReadFramebuffer, source_);
}

void GlowSurfaceC::resume() {
    // Binds the surface's framebuffer for both drawing and reading again.
    if (drawing_) g_gl.bind_framebuffer(kFramebuffer, bound_);
}

void GlowSurfaceC::end_drawing() {
    if (!drawing_) return;
    drawing_ = false;
    g_gl.bind_framebuffer(kDrawFramebuffer, target_);
    g_gl.bind_framebuffer(kReadFramebuffer, source_);
    // Only the temporary framebuffer of another context is deleted; the surface's own stays.
    if (bound_ != framebuffer_) g_gl.delete_framebuffers(1, &bound_);
    bound_ = 0;
    if (saved_program_) g_gl.use_program(GLuint(saved_program_));
    // One pop per unit that begin_drawing pushed.
    for (int u = 0; u < units_; ++u) {
        g_gl.active_texture(kTexture0 + unsigned(u));
        glMatrixMode(GL_TEXTURE);
        glPopMatrix();
    }
    // Last, so the active unit and matrix mode the loop changed are restored too.
    glPopAttrib();
}
