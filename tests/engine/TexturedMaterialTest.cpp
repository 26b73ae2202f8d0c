// Textured materials drawn with real textures: the colour texture with and without a
// sphere-mapped reflection, on one texture unit and (once the extensions are loaded)
// on two with the combine interpolation. Its suite is registered after the p-buffer
// tests (which must run before anything loads the extensions), so it shares no suite
// with the earlier material tests.

#include <gtest/gtest.h>

#include <string>

#include "../gldevice/GLTestSupport.h"
#include "demosystem/DemoInterfaceC.h"
#include "demosystem/FileRefListC.h"
#include "demosystem/ImageItemC.h"
#include "engine/AmbientLight.h"
#include "engine/Light.h"
#include "engine/PBuffer.h"
#include "engine/Scene.h"
#include "engine/StdMaterial.h"
#include "engine/TextureManager.h"
#include "platform/GLHeaders.h"

using namespace gltest;
using namespace vexcode;

namespace {

// A one-colour 2 x 2 texture, bound as the image items of the image library bind theirs.
class SolidTextureC : public ImageItemC {
public:
    SolidTextureC(uint8_t r, uint8_t g, uint8_t b) {
        const uint8_t pixels[16] = {r, g, b, 255, r, g, b, 255, r, g, b, 255, r, g, b, 255};
        glGenTextures(1, &id_);
        glBindTexture(GL_TEXTURE_2D, id_);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    }
    ~SolidTextureC() override { glDeleteTextures(1, &id_); }
    BaseObjC* create() override { return nullptr; }
    EditableObjC* create_restore_copy(EditableObjC*) override { return nullptr; }
    int save(ChunkWriterC*) override { return 0; }
    int load(ChunkReaderC*) override { return 0; }
    const char* get_name() override { return ""; }
    void set_name(const char*) override {}
    ClassIdentC get_class_ident() override { return ClassIdentC(0, 0x98); }
    const char* get_class_name() override { return "Solid texture"; }
    void bind_texture(DeviceIfaceC*, uint32_t flags) override {
        glBindTexture(GL_TEXTURE_2D, id_);
        const GLint filter = (flags & kBindLinear) ? GL_LINEAR : GL_NEAREST;
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    }

private:
    GLuint id_ = 0;
};

// "orange" and "blue" import as solid textures of those colours.
class SolidInterfaceC : public DemoInterfaceC {
public:
    explicit SolidInterfaceC(FileRefListC* files) : DemoInterfaceC(nullptr, nullptr, files, nullptr), files_(files) {}
    FileRefC* import_file(const char* path, const FamilyIdentC&, const ClassIdentC&) override {
        const bool blue = std::string(path) == "blue";
        return files_->add_file(blue ? new SolidTextureC(0, 0, 255) : new SolidTextureC(255, 128, 0), 0);
    }
    FileRefListC* files_;
};

// Draws the material on a square facing a white distant light along its normal, no
// ambient light, and answers the centre pixel.
std::array<uint8_t, 4> draw_lit(Scene& scene, StdMaterial& m) {
    glViewport(0, 0, 64, 64);
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_DEPTH_TEST);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glEnable(GL_LIGHTING);
    scene.ambientLight().intensity.channels[0].value = 0.0f;
    scene.ambientLight().begin(scene, 0.0f);
    Light light;
    light.enable(scene, 0.0f);
    m.evaluate(scene, 0.0f);
    m.apply(scene);
    glBegin(GL_QUADS);
    glNormal3f(0, 0, 1);
    glTexCoord2f(0.5f, 0.5f);
    glVertex2f(-0.5f, -0.5f);
    glVertex2f(0.5f, -0.5f);
    glVertex2f(0.5f, 0.5f);
    glVertex2f(-0.5f, 0.5f);
    glEnd();
    m.end(scene);
    light.disable(scene);
    glDisable(GL_LIGHTING);
    return read_pixel(32, 32);
}

}  // namespace

TEST(TexturedMaterial, ColourAndReflectionTextures) {
    DevicePtr device = open_windowed(64, 64);
    ASSERT_TRUE(device);
    device->activate();
    FileRefListC files;
    SolidInterfaceC iface(&files);
    TextureManager textures(&iface);
    Scene scene(&textures);

    StdMaterial m;
    m.color = ColorEnvelope(0, 1, 0);  // ignored under a colour texture
    m.mapping.mapping = TextureMapping::kUV;
    m.color_texture = textures.load("orange", TextureManager::kColorTexture);
    m.reflection_texture = textures.load("blue", TextureManager::kColorTexture);
    ASSERT_EQ(m.color_texture, 1);
    ASSERT_EQ(m.reflection_texture, 2);

    // The colour texture modulated by white times diffuse under a white light.
    m.reflection_amount.channels[0].value = 0.0f;
    EXPECT_TRUE(near_colour(draw_lit(scene, m), 255, 128, 0));

    // A driver with one texture unit and no combine (whatever this one has).
    const GLExtensions loaded = glExtensions();
    GLExtensions single = loaded;
    single.multitexture = single.texture_env_combine = single.texture_env_add = false;
    setExtensions(single);
    // A full mirror on one unit: only the reflection.
    m.reflection_amount.channels[0].value = 1.0f;
    EXPECT_TRUE(near_colour(draw_lit(scene, m), 0, 0, 255));
    // A part mirror without combine: the reflection by its function (multiply), lit.
    m.reflection_amount.channels[0].value = 0.5f;
    EXPECT_TRUE(near_colour(draw_lit(scene, m), 0, 0, 255));
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_GEN_S));
    // The add function falls back to modulate without the add extension.
    m.reflection_amount.channels[0].value = 0.0f;
    m.color_function = StdMaterial::kAdd;
    m.diffuse.channels[0].value = 0.5f;
    EXPECT_TRUE(near_colour(draw_lit(scene, m), 128, 64, 0));
    m.color_function = StdMaterial::kMultiply;
    m.diffuse.channels[0].value = 1.0f;
    m.reflection_amount.channels[0].value = 0.5f;

    // With multitexture and combine: the reflection on unit 1 mixed over the textured
    // surface by the reflection amount.
    loadExtensions();
    if (!glExtensions().multitexture || !glExtensions().texture_env_combine) GTEST_SKIP() << "no combine here";
    EXPECT_TRUE(near_colour(draw_lit(scene, m), 128, 64, 128));
    m.reflection_amount.channels[0].value = 0.25f;
    EXPECT_TRUE(near_colour(draw_lit(scene, m), 191, 96, 64));
    // Add, where the driver has it: the lit colour (white x 0.5) added to the texture.
    m.reflection_amount.channels[0].value = 0.0f;
    m.diffuse.channels[0].value = 0.5f;
    m.color_function = StdMaterial::kAdd;
    if (glExtensions().texture_env_add) {
        EXPECT_TRUE(near_colour(draw_lit(scene, m), 255, 255, 128));
    }
    // The replace function on the colour texture ignores the lighting.
    m.reflection_amount.channels[0].value = 0.0f;
    m.color_function = StdMaterial::kReplace;
    m.diffuse.channels[0].value = 0.2f;
    EXPECT_TRUE(near_colour(draw_lit(scene, m), 255, 128, 0));
}
