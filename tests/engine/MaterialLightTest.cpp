// Materials, lights, ambient light and fog set OpenGL state; these tests draw with that
// state into a small window and read the pixels back.

#include <gtest/gtest.h>

#include <cmath>

#include "../gldevice/GLTestSupport.h"
#include "engine/AmbientLight.h"
#include "engine/EdgeMaterial.h"
#include "engine/Fog.h"
#include "engine/Light.h"
#include "engine/Scene.h"
#include "engine/StdMaterial.h"
#include "platform/GLHeaders.h"

using namespace gltest;
using namespace vexcode;

namespace {

// A window with identity matrices, depth and lighting off, cleared to black. The
// extensions are left as they are: these cases draw with one texture unit or none,
// and the p-buffer tests need to see them unloaded first.
DevicePtr open_scene_window() {
    DevicePtr device = open_windowed(64, 64);
    if (!device) return device;
    device->activate();
    glViewport(0, 0, 64, 64);
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_LIGHTING);
    glDisable(GL_CULL_FACE);
    glDisable(GL_TEXTURE_2D);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    return device;
}

// A square facing +z over the middle of the window at eye-space depth z (the
// projection is the identity, so only the fog sees z), half the window wide.
void draw_square(float z = 0.0f, float half = 0.5f) {
    glBegin(GL_QUADS);
    glNormal3f(0, 0, 1);
    glVertex3f(-half, -half, z);
    glVertex3f(half, -half, z);
    glVertex3f(half, half, z);
    glVertex3f(-half, half, z);
    glEnd();
}

void set_envelope(Envelope& e, float value) { e.value = value; }

}  // namespace

TEST(StdMaterial, EvaluatesShininessColoursAndTransparency) {
    Scene scene(nullptr);
    struct Case {
        float specular, glossiness, shininess;
    } cases[] = {{0.5f, 1.0f, 128.0f}, {0.5f, 0.0f, 4.0f}, {0.5f, 0.5f, std::pow(0.5f, 1.4f) * 124 + 4}, {0.0f, 1.0f, 0.0f}};
    for (const Case& c : cases) {
        StdMaterial m;
        set_envelope(m.specular.channels[0], c.specular);
        set_envelope(m.glossiness.channels[0], c.glossiness);
        m.evaluate(scene, 0.0f);
        EXPECT_NEAR(m.shininess, c.shininess, 1e-4f);
        EXPECT_EQ(m.specular_color[0], c.specular);
        EXPECT_EQ(m.specular_color[3], 1.0f);
    }

    StdMaterial m;
    m.color = ColorEnvelope(1.0f, 0.5f, 0.25f);
    set_envelope(m.diffuse.channels[0], 0.8f);
    set_envelope(m.luminosity.channels[0], 0.5f);
    set_envelope(m.transparency_amount.channels[0], 0.25f);
    m.evaluate(scene, 0.0f);
    EXPECT_FLOAT_EQ(m.diffuse_color[1], 0.4f);
    EXPECT_FLOAT_EQ(m.diffuse_color[3], 0.75f);
    EXPECT_FLOAT_EQ(m.emission_color[2], 0.125f);
    EXPECT_TRUE(m.isTransparent());
    EXPECT_TRUE(m.canBeTransparent());

    // With a colour texture the colour envelope is ignored: the texture is modulated by
    // white times diffuse.
    m.mapping.mapping = TextureMapping::kUV;
    m.evaluate(scene, 0.0f);
    EXPECT_FLOAT_EQ(m.diffuse_color[0], 0.8f);
    EXPECT_FLOAT_EQ(m.diffuse_color[2], 0.8f);
    EXPECT_FLOAT_EQ(m.emission_color[2], 0.5f);

    // Transparent later in the animation: never drawn from a display list, but opaque
    // now. An alpha texture makes it transparent at every time.
    StdMaterial later;
    EnvelopeKey k;
    later.transparency_amount.channels[0].appendKey(k);
    k.time = 2.0f;
    k.value = 0.5f;
    later.transparency_amount.channels[0].appendKey(k);
    later.evaluate(scene, 0.0f);
    EXPECT_FALSE(later.isTransparent());
    EXPECT_TRUE(later.canBeTransparent());
    EXPECT_FALSE(StdMaterial().canBeTransparent());
    StdMaterial alpha;
    alpha.has_alpha_texture = true;
    alpha.evaluate(scene, 0.0f);
    EXPECT_TRUE(alpha.isTransparent());
}

TEST(StdMaterial, PlanarTextureMatrix) {
    // Centre (1, 2, 3), size 4 on every axis, projected along z: the centre maps to
    // (0.5, 0.5) and a point half a size to +x and +y to (1, 1).
    StdMaterial m;
    m.mapping.mapping = TextureMapping::kPlanar;
    m.planar_axis = 2;
    set_envelope(m.texture_transform.channels[MotionEnvelope::kPosX], 1);
    set_envelope(m.texture_transform.channels[MotionEnvelope::kPosY], 2);
    set_envelope(m.texture_transform.channels[MotionEnvelope::kPosZ], 3);
    for (int i = MotionEnvelope::kScaleX; i <= MotionEnvelope::kScaleZ; ++i) set_envelope(m.texture_transform.channels[i], 4);
    Scene scene(nullptr);
    m.evaluate(scene, 0.0f);
    Point3 p = m.mapping.texture_matrix.transform({1, 2, 3});
    EXPECT_NEAR(p.x, 0.5f, 1e-6f);
    EXPECT_NEAR(p.y, 0.5f, 1e-6f);
    p = m.mapping.texture_matrix.transform({3, 4, 3});
    EXPECT_NEAR(p.x, 1.0f, 1e-6f);
    EXPECT_NEAR(p.y, 1.0f, 1e-6f);
    // Projected along x (turned by -90 degrees about y first): s = -((z - cz) / sz + 0.5),
    // which repeats as 0.5 - (z - cz) / sz; t = (y - cy) / sy + 0.5.
    m.planar_axis = 0;
    m.evaluate(scene, 0.0f);
    p = m.mapping.texture_matrix.transform({1, 4, 1});
    EXPECT_NEAR(p.x, 0.0f, 1e-6f);
    EXPECT_NEAR(p.y, 1.0f, 1e-6f);
    // Projected along y: the point's z is mirrored before the centre is taken off, so
    // t = (-z - cz) / sz + 0.5 (the centre is given in the mirrored frame).
    m.planar_axis = 1;
    m.evaluate(scene, 0.0f);
    p = m.mapping.texture_matrix.transform({3, 2, -5});
    EXPECT_NEAR(p.x, 1.0f, 1e-6f);
    EXPECT_NEAR(p.y, 1.0f, 1e-6f);
}

// A red matt surface under a white distant light: full brightness when the light shines
// along the normal, cos 60 = half when the light's node is turned by 60 degrees; moving
// the node changes nothing.
TEST(Light, DistantLightShadesByItsDirection) {
    DevicePtr device = open_scene_window();
    ASSERT_TRUE(device);
    Scene scene(nullptr);
    scene.ambientLight().intensity.channels[0].value = 0.0f;
    StdMaterial red;
    red.color = ColorEnvelope(1, 0, 0);
    Light light;
    struct Case {
        float turn_degrees;
        float move_x;
        int red;
    } cases[] = {{0, 0, 255}, {60, 0, 128}, {60, 25, 128}, {-60, -3, 128}, {120, 0, 0}};
    for (const Case& c : cases) {
        glClear(GL_COLOR_BUFFER_BIT);
        glEnable(GL_LIGHTING);
        scene.ambientLight().begin(scene, 0.0f);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glTranslatef(c.move_x, 0, 0);
        glRotatef(c.turn_degrees, 0, 1, 0);
        light.enable(scene, 0.0f);
        glLoadIdentity();
        red.evaluate(scene, 0.0f);
        red.apply(scene);
        draw_square();
        red.end(scene);
        light.disable(scene);
        glDisable(GL_LIGHTING);
        EXPECT_TRUE(near_colour(read_pixel(32, 32), c.red, 0, 0)) << "turned " << c.turn_degrees;
        EXPECT_TRUE(near_colour(read_pixel(2, 2), 0, 0, 0));
    }
    EXPECT_FALSE(glIsEnabled(GL_LIGHT0));
}

TEST(Light, ColourIntensityGlobalIntensityAndAmbient) {
    DevicePtr device = open_scene_window();
    ASSERT_TRUE(device);
    Scene scene(nullptr);
    // Ambient (0.4, 0.2, 1) x 0.5 lights the white surface's ambient part; the light adds
    // green 0.5 x 0.8 x global 0.5 = 0.2.
    scene.ambientLight().color = ColorEnvelope(0.4f, 0.2f, 1.0f);
    scene.ambientLight().intensity.channels[0].value = 0.5f;
    scene.ambientLight().global_intensity.channels[0].value = 0.5f;
    Light light;
    light.number = 3;
    light.color = ColorEnvelope(0, 0.5f, 0);
    light.intensity.channels[0].value = 0.8f;
    StdMaterial white;
    white.color = ColorEnvelope(1, 1, 1);
    glEnable(GL_LIGHTING);
    scene.ambientLight().begin(scene, 0.0f);
    EXPECT_FLOAT_EQ(scene.ambientLight().globalIntensity(), 0.5f);
    light.enable(scene, 0.0f);
    EXPECT_TRUE(glIsEnabled(GL_LIGHT3));
    white.evaluate(scene, 0.0f);
    white.apply(scene);
    draw_square();
    white.end(scene);
    light.disable(scene);
    glDisable(GL_LIGHTING);
    EXPECT_TRUE(near_colour(read_pixel(32, 32), 51, 26 + 51, 128)) << int(read_pixel(32, 32)[1]);

    // Falloff and spot settings as OpenGL sees them.
    light.type = Light::kSpot;
    light.falloff = Light::kQuadratic;
    light.cone_angle.channels[0].value = 20.0f;
    light.enable(scene, 0.0f);
    float v[4] = {};
    glGetLightfv(GL_LIGHT3, GL_QUADRATIC_ATTENUATION, v);
    EXPECT_EQ(v[0], 1.0f);
    glGetLightfv(GL_LIGHT3, GL_CONSTANT_ATTENUATION, v);
    EXPECT_EQ(v[0], 0.0f);
    glGetLightfv(GL_LIGHT3, GL_SPOT_CUTOFF, v);
    EXPECT_EQ(v[0], 20.0f);
    glGetLightfv(GL_LIGHT3, GL_POSITION, v);
    EXPECT_EQ(v[3], 1.0f);
    light.disable(scene);
    // A light number beyond the driver's lights stays off and raises no OpenGL error.
    while (glGetError() != GL_NO_ERROR) {
    }
    light.number = 4000;
    light.enable(scene, 0.0f);
    light.disable(scene);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST(StdMaterial, DoubleSidedAndTransparentDrawing) {
    DevicePtr device = open_scene_window();
    ASSERT_TRUE(device);
    Scene scene(nullptr);
    scene.ambientLight().intensity.channels[0].value = 0.0f;
    Light light;
    // A one-sided material culls the back of the square; a double-sided one draws it.
    StdMaterial one, two;
    one.luminosity.channels[0].value = 1.0f;
    one.color = ColorEnvelope(0, 0, 1);
    two = one;
    two.double_sided = true;
    glEnable(GL_LIGHTING);
    for (StdMaterial* m : {&one, &two}) {
        glClear(GL_COLOR_BUFFER_BIT);
        m->evaluate(scene, 0.0f);
        m->apply(scene);
        glFrontFace(GL_CW);  // the square now shows its back
        draw_square();
        glFrontFace(GL_CCW);
        m->end(scene);
        EXPECT_TRUE(near_colour(read_pixel(32, 32), 0, 0, m->double_sided ? 255 : 0)) << m->double_sided;
    }
    // Transparency 0.75 over white: a quarter of the material's colour.
    glClearColor(1, 1, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    StdMaterial glass;
    glass.color = ColorEnvelope(0, 0, 0);
    glass.transparency_amount.channels[0].value = 0.75f;
    glass.evaluate(scene, 0.0f);
    glass.apply(scene);
    draw_square();
    glass.end(scene);
    glDisable(GL_BLEND);
    glDisable(GL_LIGHTING);
    glClearColor(0, 0, 0, 1);
    EXPECT_TRUE(near_colour(read_pixel(32, 32), 191, 191, 191));
}

TEST(Fog, LinearAndExponentialFogOverUnlitSurfaces) {
    DevicePtr device = open_scene_window();
    ASSERT_TRUE(device);
    Scene scene(nullptr);
    scene.setClear(0.0f, 0.0f, 1.0f, 3);
    struct Case {
        int32_t type;
        bool backdrop;
        float max_distance;
        float z;  // eye-space depth of the square
        int r, g, b;
    } cases[] = {
        {Fog::kOff, false, 1, -0.5f, 255, 255, 255},
        {Fog::kLinear, false, 1, -0.5f, 128, 255, 128},  // halfway from 0 to 1: half green
        {Fog::kLinear, false, 1, -0.25f, 191, 255, 191},
        {Fog::kLinear, true, 1, -0.5f, 128, 128, 255},   // the scene's clear colour
        {Fog::kExponential, false, 0, -0.5f, 0, 255, 0}, // density 2 / 0.0001: all fog
        {Fog::kExponential, false, 4, -0.5f, 198, 255, 198},  // exp(-0.5 x 0.5) = 0.7788
        {Fog::kExponentialSquared, false, 1, -0.5f, 94, 255, 94},  // exp(-(2 x 0.5)^2) = 0.3679
    };
    for (const Case& c : cases) {
        Fog fog;
        fog.type = c.type;
        fog.use_backdrop_color = c.backdrop;
        fog.color[0] = 0;
        fog.color[1] = 1;
        fog.color[2] = 0;
        fog.max_distance.channels[0].value = c.max_distance;
        glClear(GL_COLOR_BUFFER_BIT);
        glColor3f(1, 1, 1);
        fog.begin(scene, 0.0f);
        draw_square(c.z);
        fog.end(scene);
        EXPECT_FALSE(glIsEnabled(GL_FOG));
        EXPECT_TRUE(near_colour(read_pixel(32, 32), c.r, c.g, c.b, 4))
            << "type " << c.type << " max " << c.max_distance << " z " << c.z << ": " << int(read_pixel(32, 32)[0]);
    }
}

TEST(EdgeMaterial, OutlinesInItsColourAndRestoresFilling) {
    DevicePtr device = open_scene_window();
    ASSERT_TRUE(device);
    Scene scene(nullptr);
    EdgeMaterial edges;
    edges.double_sided = true;
    edges.line_color[0] = 1;
    edges.line_color[1] = 0.5f;
    glEnable(GL_LIGHTING);
    edges.apply(scene);
    EXPECT_FALSE(glIsEnabled(GL_LIGHTING));
    draw_square();
    edges.end(scene);
    EXPECT_TRUE(glIsEnabled(GL_LIGHTING));
    glDisable(GL_LIGHTING);
    EXPECT_TRUE(near_colour(read_pixel(32, 32), 0, 0, 0));  // inside: not filled
    EXPECT_TRUE(near_colour(read_pixel(16, 32), 255, 128, 0) || near_colour(read_pixel(15, 32), 255, 128, 0));
    GLint mode[2] = {};
    glGetIntegerv(GL_POLYGON_MODE, mode);
    EXPECT_EQ(mode[0], GL_FILL);
    EXPECT_FALSE(glIsEnabled(GL_POLYGON_OFFSET_LINE));
}
