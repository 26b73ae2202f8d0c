#pragma once

#include <cstdint>

#include "demosystem/DeviceIfaceC.h"

class GraphicsDeviceC;

// An offscreen render buffer of a graphics device (family (0, 0x3000004)) that hands
// its image to the caller as a texture. Its viewport is reached with query_interface.
// Operations 0 to 13 are DeviceIfaceC's. The virtual order is binding for plugin
// libraries.
class GraphicsBufferC : public DeviceIfaceC {
public:
    // init modes.
    enum Mode : int { kModeTexture = 1 };
    // bind_texture flags.
    enum BindFlags : uint32_t { kBindClamp = 0x10 };
    // read_pixels kinds; `destination` holds width x height values of the kind.
    enum PixelKind : int { kPixelsRgb = 1, kPixelsRgba = 2, kPixelsAlpha = 3, kPixelsDepth = 4, kPixelsStencil = 5 };

    virtual void set_device(GraphicsDeviceC* device) = 0;
    // Creates the offscreen surface of width x height pixels; false when it cannot.
    virtual bool init(int mode, int width, int height) = 0;
    virtual void begin_draw() = 0;
    virtual void end_draw() = 0;
    // Finishes the drawing and, where needed, copies the image into the texture.
    virtual void flush() = 0;
    // Binds the image as the current 2D texture for drawing on `device`.
    virtual bool bind_texture(DeviceIfaceC* device, uint32_t flags) = 0;
    // Reads the whole image (bytes per pixel: 3, 4, 1, float, 1 for the kinds above).
    virtual void read_pixels(int kind, void* destination) = 0;
    // Makes the buffer the current drawing surface.
    virtual void activate() = 0;
};
