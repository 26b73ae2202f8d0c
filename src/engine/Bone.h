#pragma once

#include "engine/HMatrix.h"
#include "engine/SceneNode.h"
#include "engine/SceneObject.h"

namespace vexcode {

// A skeleton bone. Its current matrix is its node's local matrix chained through the
// parent bones for this frame; skinning uses current x rest inverse, which is the
// identity while the skeleton stands in its rest pose. The virtual order is binding:
// name, per-frame hook, destroy, update, current matrix, rest inverse matrix, draw.
class Bone : public SceneObject {
public:
    // Called once per frame for the bone's node after its local matrix is made.
    // `parent_bone` is the bone of the node's parent when that parent is a bone node,
    // else null.
    virtual void update(const SceneNode& node, const Bone* parent_bone);
    virtual const HMatrix& currentMatrix() const { return current; }
    virtual const HMatrix& restInverseMatrix() const { return rest_inverse; }
    // Draws the bone as a line from its origin along -z for its rest length, unlit in
    // the current colour, with its node's eye matrix as the model-view matrix. The
    // frame render never calls it; it is there to look at a skeleton.
    virtual void draw(Scene& scene, const SceneNode& node);

    float rest_length = 1.0f;
    HMatrix rest_inverse;
    HMatrix current;
};

}  // namespace vexcode
