#pragma once

#include <cstdint>

#include "engine/Material.h"
#include "lightwave/Envelope.h"

namespace vexcode {

// A lit surface: animated colour, luminosity, diffuse, specular, glossiness, reflection
// and transparency; an optional colour texture (UV or planar) and a sphere-mapped
// reflection texture, combined by multitexture when the driver has it.
class StdMaterial : public Material {
public:
    enum TextureFunction : int32_t { kReplace = 0, kDecal = 1, kBlend = 2, kMultiply = 3, kAdd = 4 };

    void evaluate(Scene& scene, float time) override;
    void apply(Scene& scene) override;
    void end(Scene& scene) override;
    bool isTransparent() const override { return transparency > 0.0f || has_alpha_texture; }
    bool isDoubleSided() const override { return double_sided; }
    const TextureMapping* textureMapping() const override { return &mapping; }
    bool canBeTransparent() const override;

    // The planar texture matrix for the texture transform at `time`.
    void planarMatrix(HMatrix& out, float time);

    bool double_sided = false;
    ColorEnvelope color{0.7843f, 0.7843f, 0.7843f};
    ScalarEnvelope luminosity{0.0f};
    ScalarEnvelope diffuse{1.0f};
    ScalarEnvelope specular{0.0f};
    ScalarEnvelope glossiness{0.0f};
    ScalarEnvelope reflection_amount{0.0f};
    ScalarEnvelope transparency_amount{0.0f};
    bool clamp_s = false, clamp_t = false;  // false repeats
    int32_t color_texture = 0;               // TextureManager handles, 0 for none
    int32_t reflection_texture = 0;
    bool has_alpha_texture = false;
    int32_t color_function = kMultiply;
    int32_t reflection_function = kMultiply;
    int32_t planar_axis = 2;         // 0 x, 1 y, 2 z
    MotionEnvelope texture_transform;  // centre, rotation (degrees), size
    TextureMapping mapping;

    // This frame's values (evaluate).
    float diffuse_color[4] = {0, 0, 0, 1};
    float specular_color[4] = {0, 0, 0, 1};
    float shininess = 0.0f;
    float emission_color[4] = {0, 0, 0, 1};
    float transparency = 0.0f;
    float reflection = 0.0f;
};

}  // namespace vexcode
