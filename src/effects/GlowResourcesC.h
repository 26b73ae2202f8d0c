#pragma once

#include <cstdint>
#include <vector>

#include "effects/GlowShaderC.h"
#include "effects/GlowSurfaceC.h"

// What every glow effect of the process shares: the small surface the bright parts
// are shrunk into (the p-buffer of old, now a framebuffer of the window's context) and
// the texture the screen is copied into, tile by tile. One
// instance, reference counted by the effects that hold it; made by the first that
// initialises on a driver with the needed extensions, freed by the last that goes.
class GlowResourcesC {
public:
    static constexpr int kPBufferSize = 128;
    static constexpr int kCopySize = 256;
    // What the two count in the process's texture memory.
    static constexpr int32_t kMemorySize = (kCopySize * kCopySize + kPBufferSize * kPBufferSize) * 4;

    // A reference to the shared resources, made when there are none; null when the
    // current driver lacks an extension the glow needs. Throws RuntimeException when
    // the p-buffer or the texture cannot be made.
    static GlowResourcesC* acquire();
    // Gives a reference back; the last one frees the resources.
    static void release(GlowResourcesC* resources);
    static int reference_count();

    bool ready = false;
    GlowSurfaceC pbuffer;
    uint32_t copy_texture = 0;
    int copy_width = kCopySize;
    int copy_height = kCopySize;
    // The one-pass composite, where the driver runs fragment programs: the process's
    // programs, kept while their window lasts, so that a document loaded again (a
    // preview's reload) does not compile them again.
    GlowShaderC& shader = GlowShaderC::of_process();
    // The p-buffer read back each pass, to find where it is lit.
    std::vector<uint8_t> readback;

private:
    GlowResourcesC() = default;
    ~GlowResourcesC();
    void create();
    void create_copy_texture();
};
