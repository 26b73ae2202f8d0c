#pragma once

#include <cstdint>

#include "engine/DeformableMesh.h"
#include "lightwave/LWScene.h"
#include "support/BufferT.h"

namespace vexcode {

class Bitmap;

// Moves a deformable mesh's points along an axis by gray images laid over it like
// planar textures. Layers in object coordinates run first, then those in world
// coordinates (after the points are carried into world space); each pass blends at
// most four layers, each taking its opacity's share of what the layers before it left.
class DisplacementMapLW : public Deformer {
public:
    struct Layer {
        importlw::LWDisplacementTexture texture;
        int32_t image = 0;                // the scene's texture manager handle of the gray image
        const Bitmap* picture = nullptr;  // when set, used in place of the handle's image
    };

    ~DisplacementMapLW() override;
    void apply(DeformableMesh& mesh, const HMatrix& world, Scene& scene, float time) override;

    // The texel matrix of a layer at `time`: object or world point to (u, v) in texels.
    static void texelMatrix(HMatrix& out, importlw::LWDisplacementTexture& texture, int32_t width, int32_t height, float time);
    // Bilinear sample of an 8-bit gray picture (width and height powers of two) at texel
    // coordinates (u, v), rows in memory order; a clamped direction holds the edge
    // texels (wrap mode 3), otherwise the picture repeats.
    static float sample(const Bitmap& picture, float u, float v, bool clamp_u, bool clamp_v);

    BufferT<Layer*> layers;  // owned
};

}  // namespace vexcode
