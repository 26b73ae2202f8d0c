#include "engine/Fog.h"

#include "engine/Scene.h"
#include "platform/GLHeaders.h"

namespace vexcode {

void Fog::begin(Scene& scene, float time) {
    if (type == kOff) return;
    glEnable(GL_FOG);
    const float* source = use_backdrop_color ? scene.clearColor() : color;
    const float fog_color[4] = {source[0], source[1], source[2], 1.0f};
    glFogfv(GL_FOG_COLOR, fog_color);
    float d = max_distance.channels[0].evaluate(time);
    if (type == kExponential || type == kExponentialSquared) {
        if (d == 0.0f) d = 0.0001f;
        glFogi(GL_FOG_MODE, type == kExponential ? GL_EXP : GL_EXP2);
        glFogf(GL_FOG_DENSITY, 2.0f / d);
    } else {
        glFogi(GL_FOG_MODE, GL_LINEAR);
        glFogf(GL_FOG_DENSITY, 1.0f);
        glFogf(GL_FOG_START, min_distance.channels[0].evaluate(time));
        glFogf(GL_FOG_END, d);
    }
    glHint(GL_FOG_HINT, GL_DONT_CARE);
}

void Fog::end(Scene&) {
    if (type != kOff) glDisable(GL_FOG);
}

}  // namespace vexcode
