#pragma once

#include <cstdint>

#include "engine/HMatrix.h"
#include "engine/ItemMotion.h"

namespace vexcode {

// One item of a scene's hierarchy. The scene owns every node (through its node lists
// and the root); a node owns only its motion. Children form a singly linked list,
// newest first. The stamps say for which frame each matrix was last made (-1: never).
class SceneNode {
public:
    enum Type : int32_t { kRoot = 0, kMesh = 1, kCamera = 2, kLight = 3, kBone = 4 };

    // Takes ownership of `motion` (null for the root).
    SceneNode(int32_t type, int32_t object_index, ItemMotion* motion)
        : type(type), object_index(object_index), motion(motion) {}
    SceneNode(const SceneNode&) = delete;
    SceneNode& operator=(const SceneNode&) = delete;
    virtual ~SceneNode() { delete motion; }

    // Makes `child` this node's newest child.
    void addChild(SceneNode* child) {
        child->parent = this;
        child->next_sibling = first_child;
        first_child = child;
    }

    int32_t type;
    int32_t object_index;  // into the scene's list of this type; -1 for the root
    ItemMotion* motion;
    int32_t local_stamp = -1, world_stamp = -1, eye_stamp = -1;
    HMatrix local, world;
    HMatrix eye;  // view x world: what is loaded as the model-view matrix
    SceneNode* parent = nullptr;
    SceneNode* next_sibling = nullptr;
    SceneNode* first_child = nullptr;
    SceneNode* target = nullptr;
};

}  // namespace vexcode
