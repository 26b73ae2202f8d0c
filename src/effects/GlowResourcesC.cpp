/*
 * Keeps one process-wide GlowResourcesC behind a plain reference count. acquire makes it only
 * while no reference is held and the driver reports all six extensions; release frees it, and its
 * share of texture memory, when the count falls to zero. create makes the copy texture before the
 * surface, so a failure in either throws with the half-made object deleted and both globals
 * untouched.
 */
#include "effects/GlowResourcesC.h"

#include <new>
#include <vector>

#include "effects/GlowErrors.h"
#include "engine/PBuffer.h"
#include "platform/GLContext.h"
#include "platform/GLHeaders.h"
#include "support/RuntimeException.h"
#include "support/TextureMemory.h"

namespace {

GlowResourcesC* g_resources = nullptr;
int g_references = 0;

}  // namespace

GlowResourcesC* GlowResourcesC::acquire() {
    if (g_references <= 0) {
        // A count that has gone negative is reset, so the increment below starts it at one.
        g_references = 0;
        vexcode::loadExtensions();
        const vexcode::GLExtensions& e = vexcode::glExtensions();
        // With any extension missing nothing is made and null is returned with the count still
        // zero, so every later acquire checks the driver again.
        if (!g_resources && e.multitexture && e.texture_env_combine && e.texture_env_dot3 && e.pbuffer &&
            e.render_texture && e.pixel_format) {
            auto* r = new (std::nothrow) GlowResourcesC();
            if (!r) throw vexcode::RuntimeException(glow_errors::kNoResourceMemory, "Out of memory!");
            try {
                r->create();
            } catch (...) {
                // Deleting the half-made object releases whatever create already made; g_resources
                // stays null.
                delete r;
                throw;
            }
            g_resources = r;
            // Added only here and subtracted only when the last reference goes, so the pair counts
            // once however many effects share it.
            vexcode::add_texture_memory(kMemorySize);
        }
    }
    if (!g_resources) return nullptr;
    ++g_references;
    return g_resources;
}

void GlowResourcesC::release(GlowResourcesC* resources) {
    // Pointers other than the shared instance, and releases past zero, are ignored.
    if (!resources || resources != g_resources || g_references <= 0) return;
    if (--g_references == 0) {
        vexcode::subtract_texture_memory(kMemorySize);
        delete g_resources;
        g_resources = nullptr;
    }
}

int GlowResourcesC::reference_count() { return g_references; }

GlowResourcesC::~GlowResourcesC() {
    // The surface's own release decides whether its names can still be deleted.
    pbuffer.release();
    // Without a context of the share group current the texture went with the contexts.
    if (copy_texture && platform::GLContext::current()) {
        GLuint name = copy_texture;
        glDeleteTextures(1, &name);
    }
}

void GlowResourcesC::create() {
    // The copy texture first: its failures are the ones users know the glow's boxes by.
    create_copy_texture();
    try {
        pbuffer.create(kPBufferSize);
    } catch (const vexcode::RuntimeException& inner) {
        // Keeps the inner error's location and wraps only its message.
        throw vexcode::RuntimeException(vexcode::SourceLoc{inner.source_file(), inner.line()},
                                        "Error while initializing OpenGL p-buffer: %s", inner.message());
    }
    // Set only once both objects exist.
    ready = true;
}

void GlowResourcesC::create_copy_texture() {
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    GLuint name = 0;
    glGenTextures(1, &name);
    if (!name) throw vexcode::RuntimeException(glow_errors::kNoTextureObject, "Unable to create OpenGL texture object.");
    // Stored before anything below can throw, so the destructor deletes the name on a later
    // failure.
    copy_texture = name;
    glBindTexture(GL_TEXTURE_2D, name);
    std::vector<uint8_t> zeros;
    try {
        // 256 x 256 x 4 = 262144 zero bytes, so the texture starts black.
        zeros.assign(size_t(copy_width) * size_t(copy_height) * 4, 0);
    } catch (const std::bad_alloc&) {
        throw vexcode::RuntimeException(glow_errors::kNoTextureMemory, "Out of memory!");
    }
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, copy_width, copy_height, 0, GL_RGBA, GL_UNSIGNED_BYTE, zeros.data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
}
