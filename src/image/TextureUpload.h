#pragma once

#include <cstdint>

class DemoInterfaceC;
class DeviceIfaceC;

namespace vexcode {

class Bitmap;

// The OpenGL texture of an image item and the bytes it counts in the process-wide
// texture memory counter.
struct ItemTexture {
    uint32_t name = 0;  // OpenGL texture name; 0 for none
    int32_t memory = 0;
};

// The OpenGL device of the interface's device set, or null.
DeviceIfaceC* findOpenGLDevice(DemoInterfaceC* demo);

// Makes the texture from an RGBA32 picture (bottom row first), scaled to powers of two
// within the implementation's maximum size, compressed when the settings ask for it
// and the implementation offers it; adds its memory to the counter. Nothing happens
// without a picture, for an empty one, or when a texture exists. Needs a current
// OpenGL context.
void createTexture(const Bitmap* picture, ItemTexture& texture);
// Deletes the texture and subtracts its memory; nothing without one.
void deleteTexture(ItemTexture& texture);
// Binds the texture to the 2D target when the device is the OpenGL device: flags 0x20
// linear (else nearest), 0x10 clamp (else repeat).
void bindTexture(const ItemTexture& texture, DeviceIfaceC* device, uint32_t flags);

// The texture size for a picture side: the next power of two at or above it, limited
// to the maximum texture size.
int32_t textureSide(int32_t side, int32_t maximum);

}  // namespace vexcode
