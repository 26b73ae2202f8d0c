#pragma once

#include "support/MString.h"

namespace vexcode {

class Scene;

// What a scene node points to: a mesh, camera, light or bone. The virtual order is
// binding (name, prepare, destroy); each kind appends its own operations.
class SceneObject {
public:
    virtual const char* name() const { return name_.text(); }
    // Called once before the first frame; nothing unless a kind needs it.
    virtual void prepare(Scene&) {}
    virtual ~SceneObject() = default;

    void setName(const char* name) { name_ = name; }

protected:
    MString name_;
};

}  // namespace vexcode
