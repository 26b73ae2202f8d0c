#pragma once

#include "engine/HMatrix.h"
#include "engine/SceneNode.h"
#include "engine/SceneObject.h"

namespace vexcode {

// A skeleton bone. Its current matrix is its node's local matrix chained through the
// parent bones for this frame; skinning uses current x rest inverse, which is the
// identity while the skeleton stands in its rest pose. The virtual order is binding:
// name, per-frame hook, destroy, update, current matrix, rest inverse matrix.
class Bone : public SceneObject {
public:
    // Called once per frame for the bone's node after its local matrix is made.
    // `parent_bone` is the bone of the node's parent when that parent is a bone node,
    // else null.
    virtual void update(const SceneNode& node, const Bone* parent_bone);
    virtual const HMatrix& currentMatrix() const { return current; }
    virtual const HMatrix& restInverseMatrix() const { return rest_inverse; }

    float rest_length = 1.0f;
    HMatrix rest_inverse;
    HMatrix current;
};

}  // namespace vexcode
