#include "engine/StaticMotion.h"

#include "engine/KeyedMotion.h"

namespace vexcode {

StaticMotion* StaticMotion::fromChannels(const MotionEnvelope& channels, const Point3& pivot_position,
                                         const float pivot_rotation[3]) {
    KeyedMotion keyed;
    keyed.channels = channels;
    keyed.pivot_position = pivot_position;
    for (int i = 0; i < 3; ++i) keyed.pivot_rotation[i] = pivot_rotation[i];
    HMatrix local;
    keyed.localMatrix(local, 0.0f, nullptr, nullptr);
    float p[3];
    keyed.channels.position(0.0f, p);
    return new StaticMotion({p[0], p[1], p[2]}, local);
}

void StaticMotion::worldPosition(Point3& out, const HMatrix& parent_world, float) {
    out = parent_world.transform(position_);
}

void StaticMotion::localMatrix(HMatrix& out, float, const Point3*, const Point3*) { out = local_; }

}  // namespace vexcode
