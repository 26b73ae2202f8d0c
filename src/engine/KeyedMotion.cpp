#include "engine/KeyedMotion.h"

#include "engine/TargetAngles.h"

namespace vexcode {

namespace {
// How far ahead the path is sampled for align-to-path, in seconds.
constexpr float kPathLookAhead = 0.01f;
}  // namespace

void KeyedMotion::worldPosition(Point3& out, const HMatrix& parent_world, float time) {
    float p[3];
    channels.position(time, p);
    out = parent_world.transform({p[0], p[1], p[2]});
}

void KeyedMotion::localMatrix(HMatrix& out, float time, const Point3* own, const Point3* target) {
    float p[3], ahead[3], hpb[3], s[3];
    channels.position(time, p);
    channels.position(time + kPathLookAhead, ahead);
    channels.rotation(time, hpb);
    channels.scale(time, s);
    const Point3 here{p[0], p[1], p[2]}, next{ahead[0], ahead[1], ahead[2]};
    const bool have_target = own && target;

    out.identity();
    out.translate(p[0], p[1], p[2]);
    out.scale(s[0], s[1], s[2]);
    out.rotateY(pivot_rotation[0]);
    out.rotateX(pivot_rotation[1]);
    out.rotateZ(pivot_rotation[2]);

    if (heading_controller == pitch_controller && heading_controller == kTarget) {
        // Without positions the item keeps no heading or pitch at all.
        if (have_target) out.multLookAt(*own, *target);
    } else if (heading_controller == pitch_controller && heading_controller == kAlignToPath) {
        out.multLookAt(here, next);
    } else {
        float heading = hpb[0], pitch = hpb[1];
        if (heading_controller == kTarget && have_target)
            heading = headingToTarget(*own, *target);
        else if (heading_controller == kAlignToPath)
            heading = headingToTarget(here, next);
        if (pitch_controller == kTarget && have_target)
            pitch = pitchToTarget(*own, *target);
        else if (pitch_controller == kAlignToPath)
            pitch = pitchToTarget(here, next);
        out.rotateY(heading);
        out.rotateX(pitch);
    }

    out.rotateZ(hpb[2]);
    out.translate(-pivot_position.x, -pivot_position.y, -pivot_position.z);
}

}  // namespace vexcode
