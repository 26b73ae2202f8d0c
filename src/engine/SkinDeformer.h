#pragma once

#include <cstdint>

#include "engine/HMatrix.h"
#include "engine/Point3.h"
#include "support/BufferT.h"

namespace vexcode {

class Bone;

// Bends a mesh with its bones: every vertex becomes the weighted sum of where each
// influencing bone's motion since its rest pose carries it.
class SkinDeformer {
public:
    // One bone's pull on every vertex of the mesh, in vertex order.
    struct Influence {
        int32_t bone = -1;  // into the scene's bone list
        BufferT<float> weights;
    };

    // A bone's rest data as the weights need it. Distances are in the mesh's units.
    struct RestBone {
        HMatrix rest;  // rest placement (not yet inverted)
        float rest_length = 1.0f;
        float strength = 1.0f;
        bool scale_strength = true;
        bool weight_map_only = false;
        bool normalization = false;
        bool limited_range = false;
        float min_range = 0.0f;
        float max_range = 1.0f;
        const float* map_weights = nullptr;  // the bone's weight map, one per vertex, or null
        int32_t map_count = 0;
    };

    // The rest placement of a bone under a parent bone (identity for a top bone) from
    // the rest position and the rest direction in radians (heading, pitch, bank) as
    // LightWave stores them; z and the turn directions are mirrored into engine space.
    static HMatrix restMatrix(const HMatrix& parent_rest, const float rest_position[3],
                              const float rest_direction[3]);
    // Distance from `v` to the segment a-b (to the nearer end when v lies beyond one).
    static float segmentDistance(const Point3& a, const Point3& b, const Point3& v);
    // The unnormalised weight of bone `b` on vertex `index` at `v`; `falloff` is the
    // object's bone falloff type (1 ... 8), used as the distance's exponent.
    static float boneWeight(const RestBone& b, const Point3& v, int32_t index, int32_t falloff);

    // Makes one influence per bone (bone_indices[i] names rest_bones[i] in the scene)
    // and normalises each vertex's weights to sum 1; a vertex whose weights sum to 0
    // keeps them all 0.
    void buildWeights(const Point3* points, int32_t count, const RestBone* rest_bones, const int32_t* bone_indices,
                      int32_t bone_count, int32_t falloff);

    // points(v) = sum over influences of weight(v) x (current x rest inverse)(points(v)).
    // The unbent points are copied to `scratch` first; it grows only while the mesh is
    // bigger than it has ever been, so frames after the first allocate nothing.
    // Influences naming a bone outside `bones` are skipped.
    void deform(Point3* points, int32_t count, const Bone* const* bones, int32_t bone_count,
                BufferT<Point3>& scratch) const;

    BufferT<Influence> influences;
};

}  // namespace vexcode
