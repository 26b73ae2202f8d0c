#include "engine/Bone.h"

namespace vexcode {

void Bone::update(const SceneNode& node, const Bone* parent_bone) {
    if (parent_bone) {
        current = parent_bone->current;
        current.multiply(node.local);
    } else {
        current = node.local;
    }
}

}  // namespace vexcode
