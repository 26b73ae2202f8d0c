#include "engine/StdMaterial.h"

#include <cmath>

#include "engine/PBuffer.h"
#include "engine/Scene.h"
#include "engine/TextureManager.h"
#include "platform/GLHeaders.h"

#ifndef GL_TEXTURE0_ARB
#define GL_TEXTURE0_ARB 0x84C0
#define GL_TEXTURE1_ARB 0x84C1
#endif
#ifndef GL_COMBINE_ARB
#define GL_COMBINE_ARB 0x8570
#define GL_COMBINE_RGB_ARB 0x8571
#define GL_SOURCE0_RGB_ARB 0x8580
#define GL_SOURCE1_RGB_ARB 0x8581
#define GL_SOURCE2_RGB_ARB 0x8582
#define GL_OPERAND0_RGB_ARB 0x8590
#define GL_OPERAND1_RGB_ARB 0x8591
#define GL_OPERAND2_RGB_ARB 0x8592
#define GL_INTERPOLATE_ARB 0x8575
#define GL_CONSTANT_ARB 0x8576
#define GL_PREVIOUS_ARB 0x8578
#endif
#ifndef GL_LIGHT_MODEL_COLOR_CONTROL
#define GL_LIGHT_MODEL_COLOR_CONTROL 0x81F8
#define GL_SINGLE_COLOR 0x81F9
#define GL_SEPARATE_SPECULAR_COLOR 0x81FA
#endif

namespace vexcode {

namespace {

GLint env_mode(int32_t function) {
    switch (function) {
        case StdMaterial::kReplace: return GL_REPLACE;
        case StdMaterial::kDecal: return GL_DECAL;
        case StdMaterial::kBlend: return GL_BLEND;
        case StdMaterial::kAdd: return glExtensions().texture_env_add ? GL_ADD : GL_MODULATE;
        default: return GL_MODULATE;
    }
}

void bind(Scene& scene, int32_t handle) {
    if (TextureManager* textures = scene.textureManager()) textures->bind(handle);
}

// The reflection texture mixed over what the unit receives by the reflection amount.
void interpolate_by(float r) {
    const float constant[4] = {r, r, r, 1.0f};
    glTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, constant);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE_ARB);
    glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB_ARB, GL_INTERPOLATE_ARB);
    glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_RGB_ARB, GL_TEXTURE);
    glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_RGB_ARB, GL_SRC_COLOR);
    glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE1_RGB_ARB, GL_PREVIOUS_ARB);
    glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND1_RGB_ARB, GL_SRC_COLOR);
    glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE2_RGB_ARB, GL_CONSTANT_ARB);
    glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND2_RGB_ARB, GL_SRC_COLOR);
}

void sphere_map(bool on) {
    if (on) {
        glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
        glTexGeni(GL_T, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
        glEnable(GL_TEXTURE_GEN_S);
        glEnable(GL_TEXTURE_GEN_T);
    } else {
        glDisable(GL_TEXTURE_GEN_S);
        glDisable(GL_TEXTURE_GEN_T);
    }
}

}  // namespace

bool StdMaterial::canBeTransparent() const {
    if (has_alpha_texture) return true;
    Envelope probe = transparency_amount.channels[0];  // evaluation moves the cached index
    if (probe.evaluate(0.0f) > 0.0f) return true;
    for (const EnvelopeKey& k : transparency_amount.channels[0].keys)
        if (k.value > 0.0f) return true;
    return false;
}

void StdMaterial::planarMatrix(HMatrix& out, float time) {
    float centre[3], rotation[3], size[3];
    texture_transform.position(time, centre);
    texture_transform.rotation(time, rotation);
    texture_transform.scale(time, size);
    out.identity();
    if (planar_axis == 0) out.rotateY(-90.0f);
    if (planar_axis == 1) out.rotateX(-90.0f);
    out.translate(0.5f, 0.5f, 0.5f);
    out.scale(1.0f / size[0], 1.0f / size[1], 1.0f / size[2]);
    out.rotateX(-rotation[1]);
    out.rotateY(-rotation[0]);
    out.rotateZ(-rotation[2]);
    out.translate(-centre[0], -centre[1], -centre[2]);
    if (planar_axis == 1) out.scale(1.0f, 1.0f, -1.0f);
}

void StdMaterial::evaluate(Scene&, float time) {
    reflection = reflection_amount.channels[0].evaluate(time);
    transparency = transparency_amount.channels[0].evaluate(time);

    // A colour texture is modulated by white: the surface colour is the texture's.
    float c[3] = {1.0f, 1.0f, 1.0f};
    if (mapping.mapping != TextureMapping::kUV && mapping.mapping != TextureMapping::kPlanar)
        for (int i = 0; i < 3; ++i) c[i] = color.channels[i].evaluate(time);
    if (mapping.mapping == TextureMapping::kPlanar) planarMatrix(mapping.texture_matrix, time);

    const float d = diffuse.channels[0].evaluate(time);
    for (int i = 0; i < 3; ++i) diffuse_color[i] = d * c[i];
    diffuse_color[3] = 1.0f - transparency;

    const float s = specular.channels[0].evaluate(time);
    if (s > 0.0f) {
        specular_color[0] = specular_color[1] = specular_color[2] = s;
        shininess = std::pow(glossiness.channels[0].evaluate(time), 1.4f) * 124.0f + 4.0f;
    } else {
        specular_color[0] = specular_color[1] = specular_color[2] = 0.0f;
        shininess = 0.0f;
    }
    specular_color[3] = 1.0f;

    const float l = luminosity.channels[0].evaluate(time);
    for (int i = 0; i < 3; ++i) emission_color[i] = l * c[i];
    emission_color[3] = 1.0f;
}

void StdMaterial::apply(Scene& scene) {
    const GLExtensions& ext = glExtensions();
    GLenum face = GL_FRONT;
    if (double_sided) {
        glDisable(GL_CULL_FACE);
        face = GL_FRONT_AND_BACK;
    } else {
        glEnable(GL_CULL_FACE);
        glCullFace(GL_BACK);
    }
    const bool units = ext.multitexture && ext.glActiveTextureARB;
    if (units) ext.glActiveTextureARB(GL_TEXTURE0_ARB);

    bool textured = false;
    const bool color_textured = mapping.mapping != TextureMapping::kNone;
    if (color_textured) {
        glEnable(GL_TEXTURE_2D);
        bind(scene, color_texture);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, clamp_s ? GL_CLAMP : GL_REPEAT);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, clamp_t ? GL_CLAMP : GL_REPEAT);
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, env_mode(color_function));
        textured = true;
    }

    if (reflection_texture != 0 && reflection != 0.0f) {
        textured = true;
        if (color_textured && units) {
            ext.glActiveTextureARB(GL_TEXTURE1_ARB);
            glEnable(GL_TEXTURE_2D);
            bind(scene, reflection_texture);
            sphere_map(true);
            if (ext.texture_env_combine)
                interpolate_by(reflection);
            else
                glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, env_mode(reflection_function));
            ext.glActiveTextureARB(GL_TEXTURE0_ARB);
        } else {
            // One unit: the reflection takes the colour texture's place.
            glEnable(GL_TEXTURE_2D);
            bind(scene, reflection_texture);
            sphere_map(true);
            if (ext.texture_env_combine) {
                interpolate_by(reflection);
            } else if (reflection >= 1.0f) {
                // A full mirror: the texture alone, no material colours.
                glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
                return;
            } else {
                glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, env_mode(reflection_function));
            }
        }
    }

    // The specular highlight is added after texturing so a texture does not darken it.
    if (textured) glLightModeli(GL_LIGHT_MODEL_COLOR_CONTROL, GL_SEPARATE_SPECULAR_COLOR);

    glMaterialfv(face, GL_AMBIENT_AND_DIFFUSE, diffuse_color);
    glMaterialfv(face, GL_SPECULAR, specular_color);
    // OpenGL accepts exponents 0 ... 128 only; a glossiness outside 0 ... 1 is held there.
    glMaterialf(face, GL_SHININESS, shininess > 128.0f ? 128.0f : (shininess >= 0.0f ? shininess : 0.0f));
    glMaterialfv(face, GL_EMISSION, emission_color);
}

void StdMaterial::end(Scene&) {
    const GLExtensions& ext = glExtensions();
    if (ext.multitexture && ext.glActiveTextureARB) {
        ext.glActiveTextureARB(GL_TEXTURE1_ARB);
        glDisable(GL_TEXTURE_2D);
        sphere_map(false);
        ext.glActiveTextureARB(GL_TEXTURE0_ARB);
    }
    glDisable(GL_TEXTURE_2D);
    sphere_map(false);
    glLightModeli(GL_LIGHT_MODEL_COLOR_CONTROL, GL_SINGLE_COLOR);
}

}  // namespace vexcode
