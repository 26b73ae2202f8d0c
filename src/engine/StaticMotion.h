#pragma once

#include "engine/ItemMotion.h"
#include "lightwave/Envelope.h"

namespace vexcode {

// An item that never moves: its position and local matrix are made once.
class StaticMotion : public ItemMotion {
public:
    StaticMotion(const Point3& position, const HMatrix& local) : position_(position), local_(local) {}
    // The matrix a keyed motion with these channels, this pivot and keyed heading and
    // pitch has at time 0 (for items with no keys, no controllers and no target).
    static StaticMotion* fromChannels(const MotionEnvelope& channels, const Point3& pivot_position,
                                      const float pivot_rotation[3]);

    void worldPosition(Point3& out, const HMatrix& parent_world, float time) override;
    void localMatrix(HMatrix& out, float time, const Point3* own, const Point3* target) override;

private:
    Point3 position_;
    HMatrix local_;
};

}  // namespace vexcode
