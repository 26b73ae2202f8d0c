#include "image/TextureUpload.h"

#include <cstring>

#include "demosystem/DemoInterfaceC.h"
#include "demosystem/DeviceIfaceC.h"
#include "demosystem/DeviceSetC.h"
#include "image/Bitmap.h"
#include "platform/GLContext.h"
#include "platform/GLHeaders.h"
#include "support/Alloc.h"
#include "support/RenderSettings.h"
#include "support/TextureMemory.h"

#ifndef GL_COMPRESSED_RGBA_ARB
#define GL_COMPRESSED_RGBA_ARB 0x84EE
#endif
#ifndef GL_TEXTURE_COMPRESSED_IMAGE_SIZE_ARB
#define GL_TEXTURE_COMPRESSED_IMAGE_SIZE_ARB 0x86A0
#endif
#ifndef GL_TEXTURE_COMPRESSED_ARB
#define GL_TEXTURE_COMPRESSED_ARB 0x86A1
#endif
#ifndef GL_CLAMP_TO_EDGE
#define GL_CLAMP_TO_EDGE 0x812F
#endif

namespace vexcode {

namespace {

const ClassIdentC kOpenGLDevice(0, 0x2710);

bool hasExtension(const char* name) {
    const char* all = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
    if (!all) return false;
    const size_t n = std::strlen(name);
    for (const char* p = all; (p = std::strstr(p, name)) != nullptr; p += n)
        if ((p == all || p[-1] == ' ') && (p[n] == ' ' || p[n] == 0)) return true;
    return false;
}

// The extension with the entry points it brings; asked for each upload, as the
// current context may differ from one upload to the next.
bool compressionOffered() {
    return hasExtension("GL_ARB_texture_compression") &&
           platform::GLContext::proc_address("glCompressedTexImage2DARB") != nullptr &&
           platform::GLContext::proc_address("glGetCompressedTexImageARB") != nullptr;
}

}  // namespace

DeviceIfaceC* findOpenGLDevice(DemoInterfaceC* demo) {
    DeviceSetC* devices = demo ? demo->get_device_set() : nullptr;
    return devices ? devices->find_by_class(kOpenGLDevice) : nullptr;
}

int32_t textureSide(int32_t side, int32_t maximum) {
    int64_t target = 1;
    while (target < side) target <<= 1;
    return int32_t(target > maximum ? maximum : target);
}

void createTexture(const Bitmap* picture, ItemTexture& texture) {
    if (!picture || texture.name != 0 || !picture->pixels() || picture->width() < 1 || picture->height() < 1) return;
    GLint maximum = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maximum);
    if (maximum <= 0) maximum = 256;
    const int32_t width = textureSide(picture->width(), maximum);
    const int32_t height = textureSide(picture->height(), maximum);

    const uint8_t* pixels = picture->pixels();
    uint8_t* scaled = nullptr;
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    if (width != picture->width() || height != picture->height()) {
        scaled = static_cast<uint8_t*>(alloc_bytes(size_t(width) * size_t(height) * 4));
        if (!scaled) return;
        if (gluScaleImage(GL_RGBA, picture->width(), picture->height(), GL_UNSIGNED_BYTE, pixels, width, height,
                          GL_UNSIGNED_BYTE, scaled) != 0) {
            free_bytes(scaled);
            return;
        }
        pixels = scaled;
    }

    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);

    GLint compressedSize = 0;
    if (g_render_settings.use_texture_compression && compressionOffered()) {
        glTexImage2D(GL_TEXTURE_2D, 0, GL_COMPRESSED_RGBA_ARB, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
        GLint compressed = 0;
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_COMPRESSED_ARB, &compressed);
        if (compressed) glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_COMPRESSED_IMAGE_SIZE_ARB, &compressedSize);
    } else {
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    }

    int64_t memory = compressedSize;
    if (compressedSize <= 0) {
        glTexImage2D(GL_PROXY_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        GLint w = 0, h = 0, r = 0, g = 0, b = 0, a = 0;
        glGetTexLevelParameteriv(GL_PROXY_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
        glGetTexLevelParameteriv(GL_PROXY_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &h);
        glGetTexLevelParameteriv(GL_PROXY_TEXTURE_2D, 0, GL_TEXTURE_RED_SIZE, &r);
        glGetTexLevelParameteriv(GL_PROXY_TEXTURE_2D, 0, GL_TEXTURE_GREEN_SIZE, &g);
        glGetTexLevelParameteriv(GL_PROXY_TEXTURE_2D, 0, GL_TEXTURE_BLUE_SIZE, &b);
        glGetTexLevelParameteriv(GL_PROXY_TEXTURE_2D, 0, GL_TEXTURE_ALPHA_SIZE, &a);
        memory = int64_t(r + g + b + a + 7) * h * w / 8;
    }
    free_bytes(scaled);
    texture.name = name;
    texture.memory = int32_t(memory);
    add_texture_memory(texture.memory);
}

void deleteTexture(ItemTexture& texture) {
    if (texture.name == 0) return;
    GLuint name = texture.name;
    glDeleteTextures(1, &name);
    subtract_texture_memory(texture.memory);
    texture.name = 0;
    texture.memory = 0;
}

void bindTexture(const ItemTexture& texture, DeviceIfaceC* device, uint32_t flags) {
    if (!device || device->class_ident() != kOpenGLDevice) return;
    glBindTexture(GL_TEXTURE_2D, texture.name);
    const GLint filter = (flags & 0x20) ? GL_LINEAR : GL_NEAREST;
    const GLint wrap = (flags & 0x10) ? GL_CLAMP_TO_EDGE : GL_REPEAT;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
}

}  // namespace vexcode
