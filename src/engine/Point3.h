#pragma once

namespace vexcode {

// A point or direction of the engine's space (right-handed, y up; items face -z).
struct Point3 {
    float x = 0.0f, y = 0.0f, z = 0.0f;
};

}  // namespace vexcode
