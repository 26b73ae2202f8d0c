#pragma once

#include <cstdint>

#include "lightwave/Envelope.h"

namespace vexcode {

class Scene;

// Depth fog in the scene's or its own colour. The virtual order is binding: begin,
// end, destroy.
class Fog {
public:
    enum Type : int32_t { kOff = 0, kLinear = 1, kExponential = 2, kExponentialSquared = 3 };

    // Linear fog runs from the minimum to the maximum distance; the exponential kinds
    // use the density 2 / maximum distance (a distance of 0 counts as 0.0001).
    virtual void begin(Scene& scene, float time);
    virtual void end(Scene& scene);
    virtual ~Fog() = default;

    int32_t type = kOff;
    bool use_backdrop_color = false;
    float color[3] = {0.5098f, 0.5098f, 0.549f};
    ScalarEnvelope min_distance{0.0f};
    ScalarEnvelope max_distance{1.0f};
};

}  // namespace vexcode
