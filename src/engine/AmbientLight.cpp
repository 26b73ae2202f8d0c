#include "engine/AmbientLight.h"

#include "platform/GLHeaders.h"

namespace vexcode {

void AmbientLight::begin(Scene&, float time) {
    const float k = intensity.channels[0].evaluate(time);
    const float ambient[4] = {color.channels[0].evaluate(time) * k, color.channels[1].evaluate(time) * k,
                              color.channels[2].evaluate(time) * k, 1.0f};
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, ambient);
    global_intensity_now = global_intensity.channels[0].evaluate(time);
}

}  // namespace vexcode
