#pragma once

#include <cstdint>

#include "engine/SceneObject.h"
#include "lightwave/Envelope.h"

namespace vexcode {

// One OpenGL light. The virtual order is binding: name, prepare, destroy, enable,
// disable. Enable is called with the light node's eye matrix loaded as the model-view
// matrix, so the light shines from +z (distant) or sits at the origin (point, spot)
// of the node and turns and moves with it.
class Light : public SceneObject {
public:
    enum Type : int32_t { kDistant = 0, kPoint = 1, kSpot = 2 };
    enum Falloff : int32_t { kNone = 0, kLinearFalloff = 1, kQuadratic = 2 };

    virtual void enable(Scene& scene, float time);
    virtual void disable(Scene& scene);

    int32_t number = 0;  // GL_LIGHT0 + number; outside the driver's lights it stays off
    int32_t type = kDistant;
    int32_t falloff = kNone;
    ColorEnvelope color{1.0f, 1.0f, 1.0f};
    ScalarEnvelope intensity{1.0f};
    ScalarEnvelope cone_angle{30.0f};  // degrees
};

}  // namespace vexcode
