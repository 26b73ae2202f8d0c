#pragma once

#include "engine/HMatrix.h"
#include "engine/Point3.h"

namespace vexcode {

// What moves a scene node: its position in its parent's space and its local matrix at a
// time in seconds. The virtual order is binding (world position, local matrix, destroy).
// Evaluation updates the channels' cached key indices and allocates nothing.
class ItemMotion {
public:
    // The item's position at `time` carried into world space by its parent's world matrix.
    virtual void worldPosition(Point3& out, const HMatrix& parent_world, float time) = 0;
    // The local matrix at `time`. `own` and `target` are the world positions of the item
    // and of its target when the item tracks one, else null.
    virtual void localMatrix(HMatrix& out, float time, const Point3* own, const Point3* target) = 0;
    virtual ~ItemMotion() = default;
};

}  // namespace vexcode
