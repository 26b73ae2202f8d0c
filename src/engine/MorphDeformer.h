#pragma once

#include <cstdint>

#include "engine/Point3.h"
#include "lightwave/Envelope.h"
#include "support/BufferT.h"

namespace vexcode {

// Blends a mesh toward its morph targets by an animated amount: between 0 and 1 from
// the mesh toward the first target, and from target i - 1 toward target i as the amount
// passes each further whole number (the last pair extrapolates beyond the last target).
class MorphDeformer {
public:
    // Replaces points(v) with the blend at `time`. `points` holds the mesh's current
    // points (after the deformers before this one); `targets` are the targets' point
    // lists in order. Points beyond a target's own count are left as they are; with no
    // targets nothing changes.
    void apply(Point3* points, int32_t count, const BufferT<Point3>* const* targets, int32_t target_count,
               float time);

    ScalarEnvelope amount{1.0f};
};

}  // namespace vexcode
