#pragma once

#include "lightwave/Envelope.h"

namespace vexcode {

class Scene;

// The scene's ambient light and the global intensity every light is scaled by. The
// virtual order is binding: begin, global light intensity, end, destroy.
class AmbientLight {
public:
    // Sets the OpenGL light model's ambient colour for `time` and takes this frame's
    // global light intensity.
    virtual void begin(Scene& scene, float time);
    virtual float globalIntensity() const { return global_intensity_now; }
    virtual void end(Scene&) {}
    virtual ~AmbientLight() = default;

    ScalarEnvelope global_intensity{1.0f};
    ColorEnvelope color{1.0f, 1.0f, 1.0f};
    ScalarEnvelope intensity{0.25f};
    float global_intensity_now = 1.0f;
};

}  // namespace vexcode
