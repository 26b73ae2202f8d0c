#include "engine/Light.h"

#include "engine/AmbientLight.h"
#include "engine/Scene.h"
#include "platform/GLHeaders.h"

namespace vexcode {

namespace {

bool valid_light(int32_t number) {
    GLint count = 8;
    glGetIntegerv(GL_MAX_LIGHTS, &count);
    return number >= 0 && number < count;
}

}  // namespace

void Light::enable(Scene& scene, float time) {
    if (!valid_light(number)) return;
    const GLenum light = GLenum(GL_LIGHT0 + number);
    const float k = intensity.channels[0].evaluate(time) * scene.ambientLight().globalIntensity();
    const float c[4] = {color.channels[0].evaluate(time) * k, color.channels[1].evaluate(time) * k,
                        color.channels[2].evaluate(time) * k, 1.0f};
    glEnable(light);
    glLightfv(light, GL_DIFFUSE, c);
    glLightfv(light, GL_SPECULAR, c);
    glLightf(light, GL_CONSTANT_ATTENUATION, falloff == kNone ? 1.0f : 0.0f);
    glLightf(light, GL_LINEAR_ATTENUATION, falloff == kLinearFalloff ? 1.0f : 0.0f);
    glLightf(light, GL_QUADRATIC_ATTENUATION, falloff == kQuadratic ? 1.0f : 0.0f);
    const float distant[4] = {0, 0, 1, 0}, local[4] = {0, 0, 0, 1}, direction[3] = {0, 0, -1};
    glLightfv(light, GL_POSITION, type == kDistant ? distant : local);
    glLightfv(light, GL_SPOT_DIRECTION, direction);
    float cutoff = 180.0f;
    if (type == kSpot) {
        // OpenGL takes spot cut-offs of 0 ... 90 degrees only.
        cutoff = cone_angle.channels[0].evaluate(time);
        cutoff = cutoff < 0.0f ? 0.0f : (cutoff > 90.0f ? 90.0f : cutoff);
    }
    glLightf(light, GL_SPOT_CUTOFF, cutoff);
}

void Light::disable(Scene&) {
    if (valid_light(number)) glDisable(GLenum(GL_LIGHT0 + number));
}

}  // namespace vexcode
