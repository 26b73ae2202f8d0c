#pragma once

#include <cstdint>

#include "engine/HMatrix.h"
#include "support/MString.h"

namespace vexcode {

class Scene;

// How a material's colour texture is laid on a mesh.
struct TextureMapping {
    enum Kind : int32_t { kNone = 0, kUV = 1, kPlanar = 2 };
    int32_t mapping = kNone;
    bool world_coordinates = false;
    HMatrix texture_matrix;  // planar mapping: rows 0 and 1 give s and t of a point
    MString uv_map;
};

// A surface's OpenGL state, switched lazily by the scene. The virtual order is binding:
// name, evaluate, apply, end, is transparent now, double-sided, texture mapping,
// post-frame, can ever be transparent, destroy.
class Material {
public:
    virtual const char* name() const { return name_.text(); }
    // This frame's values at `time` (seconds).
    virtual void evaluate(Scene&, float) {}
    // Sets the OpenGL state for drawing with this material; end undoes it.
    virtual void apply(Scene&) {}
    virtual void end(Scene&) {}
    // True sends the material's triangles to the sorted transparent pass this frame.
    virtual bool isTransparent() const { return false; }
    virtual bool isDoubleSided() const { return false; }
    // Null for materials without textures.
    virtual const TextureMapping* textureMapping() const { return nullptr; }
    virtual void postFrame(Scene&) {}
    // True when the material may turn transparent at some time; meshes using it then
    // build no display lists.
    virtual bool canBeTransparent() const { return false; }
    virtual ~Material() = default;

    void setName(const char* name) { name_ = name; }

protected:
    MString name_;
};

}  // namespace vexcode
