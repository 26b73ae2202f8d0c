#include "engine/TargetAngles.h"

#include <cmath>

namespace vexcode {

namespace {
constexpr double kRadToDeg = 57.29577951308232;
}

// atan2(dx, dz) + 180 in (0, 360]. A target level with the item on the x axis (dz = 0)
// takes the same value the formula approaches there, so a tracking item never flips
// round as its target crosses that axis: 270 toward +x, 90 toward -x (and 90 when there
// is no horizontal direction at all).
float headingToTarget(const Point3& from, const Point3& to) {
    const float dx = to.x - from.x, dz = to.z - from.z;
    if (dz == 0.0f) return dx > 0.0f ? 270.0f : 90.0f;
    if (dx == 0.0f) return dz >= 0.0f ? 180.0f : 0.0f;
    return float(std::atan2(double(dx), double(dz)) * kRadToDeg + 180.0);
}

// The elevation over the distance along z (the sideways distance is not counted). With
// dz = 0 that ratio has no value: 0 for a target level or above, 180 below. A target at
// the item's height (dy = 0) needs no pitch, in front or behind.
float pitchToTarget(const Point3& from, const Point3& to) {
    const float dy = to.y - from.y, dz = to.z - from.z;
    if (dz == 0.0f) return dy >= 0.0f ? 0.0f : 180.0f;
    if (dy == 0.0f) return 0.0f;
    return float(std::atan2(double(dy) / std::fabs(double(dz)), 1.0) * kRadToDeg);
}

}  // namespace vexcode
