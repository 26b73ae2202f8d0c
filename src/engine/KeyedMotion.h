#pragma once

#include <cstdint>

#include "engine/ItemMotion.h"
#include "lightwave/Envelope.h"

namespace vexcode {

// An item moved by its nine channels (degrees for the angles), turned about its pivot,
// with heading and pitch either keyed, pointed at a target or aligned to its path.
class KeyedMotion : public ItemMotion {
public:
    enum Controller : int32_t { kKeys = 0, kTarget = 1, kAlignToPath = 2 };

    void worldPosition(Point3& out, const HMatrix& parent_world, float time) override;
    // translate(position) x scale x pivot rotation (heading, pitch, bank) x heading and
    // pitch by the controllers x bank x translate(-pivot position).
    void localMatrix(HMatrix& out, float time, const Point3* own, const Point3* target) override;

    Point3 pivot_position;
    float pivot_rotation[3] = {0, 0, 0};  // heading, pitch, bank
    MotionEnvelope channels;
    int32_t heading_controller = kKeys;
    int32_t pitch_controller = kKeys;
};

}  // namespace vexcode
