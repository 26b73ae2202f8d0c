// Displacement by gray images: the bilinear sample with wrap and clamp, the opacity
// blend of layers, world-space layers and the power-of-two rule.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/DisplacementMapLW.h"
#include "engine/Scene.h"
#include "image/Bitmap.h"
#include "support/RuntimeException.h"

using namespace vexcode;

namespace {

std::unique_ptr<Bitmap> gray(int32_t w, int32_t h, std::initializer_list<uint8_t> values = {}) {
    auto b = std::make_unique<Bitmap>();
    b->create(w, h, GRAY8, 1);
    auto it = values.begin();
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) b->row(y)[x] = values.size() ? *it++ : 255;
    return b;
}

DeformableMesh* flat_mesh() {
    auto* mesh = new DeformableMesh();
    mesh->setName("Ground");
    for (float x : {-0.25f, 0.25f}) mesh->points.append(Point3{x, 0.1f, 0.0f});
    return mesh;
}

DisplacementMapLW::Layer* layer(const Bitmap* picture, float opacity, bool world = false) {
    auto* l = new DisplacementMapLW::Layer();
    l->picture = picture;
    l->texture.opacity.channels[0].value = opacity;
    l->texture.world_coordinates = world;
    return l;
}

}  // namespace

TEST(DisplacementMapLW, SamplesBilinearlyWrappingOrClamping) {
    const auto b = gray(2, 2, {0, 100, 200, 50});
    struct Case {
        float u, v;
        bool clamp_u, clamp_v;
        float expected;
    } cases[] = {
        {0.0f, 0.0f, false, false, 0.0f},   {0.5f, 0.5f, false, false, 87.5f},
        {1.5f, 0.0f, false, false, 50.0f},  // between the last texel and the first again
        {1.5f, 0.0f, true, false, 100.0f},  // held at the edge
        {-0.5f, 1.0f, false, false, 125.0f}, {0.0f, 7.25f, false, true, 200.0f}, {2.0f, 2.0f, false, false, 0.0f},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(DisplacementMapLW::sample(*b, c.u, c.v, c.clamp_u, c.clamp_v), c.expected, 1e-3f)
            << c.u << ", " << c.v;
}

TEST(DisplacementMapLW, BlendsLayersByOpacityAlongTheAxis) {
    Scene scene(nullptr);
    const auto white = gray(4, 4);
    struct Case {
        const char* what;
        std::initializer_list<float> opacities;
        float amplitude;
        float expected_z;
    } cases[] = {
        {"one full layer", {1.0f}, 1.0f, 1.0f},
        {"opacity beyond 1 is limited", {3.0f}, 2.0f, 2.0f},
        {"two halves: the second gets half of what is left", {0.5f, 0.5f}, 1.0f, 0.75f},
        {"a fifth layer in a pass is ignored", {0.0f, 0.0f, 0.0f, 0.0f, 1.0f}, 1.0f, 0.0f},
    };
    for (const Case& c : cases) {
        DeformableMesh* mesh = flat_mesh();
        DisplacementMapLW d;
        for (float o : c.opacities) {
            d.layers.append(layer(white.get(), o));
            d.layers[d.layers.count() - 1]->texture.amplitude.channels[0].value = c.amplitude;
        }
        d.apply(*mesh, HMatrix(), scene, 0.0f);
        EXPECT_NEAR(mesh->points[0].z, c.expected_z, 1e-5f) << c.what;
        EXPECT_NEAR(mesh->points[1].z, c.expected_z, 1e-5f) << c.what;
        EXPECT_EQ(mesh->points[0].y, 0.1f) << c.what;
        delete mesh;
    }
}

TEST(DisplacementMapLW, WorldLayersMovePointsIntoWorldSpaceOnce) {
    Scene scene(nullptr);
    const auto white = gray(4, 4);
    DeformableMesh* mesh = flat_mesh();
    DisplacementMapLW d;
    d.layers.append(layer(white.get(), 1.0f, true));
    d.layers.append(layer(white.get(), 1.0f, true));
    HMatrix world;
    world.translate(10.0f, 0.0f, 0.0f);
    d.apply(*mesh, world, scene, 0.0f);
    EXPECT_NEAR(mesh->points[0].x, 9.75f, 1e-5f) << "carried by the world matrix once";
    EXPECT_NEAR(mesh->points[0].z, 1.0f, 1e-5f);
    EXPECT_EQ(mesh->world_stamp, scene.frameStamp());
    delete mesh;
}

TEST(DisplacementMapLW, PicturesMustBePowersOfTwo) {
    Scene scene(nullptr);
    const auto odd = gray(100, 64);
    DeformableMesh* mesh = flat_mesh();
    DisplacementMapLW d;
    d.layers.append(layer(odd.get(), 1.0f));
    std::string message;
    try {
        d.apply(*mesh, HMatrix(), scene, 0.0f);
    } catch (const RuntimeException& e) {
        message = e.message();
    }
    EXPECT_EQ(message, "Width and height of displacement maps must be power of 2,in object \"Ground\"");
    delete mesh;
}
