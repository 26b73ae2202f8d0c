#pragma once

#include <cstdint>

#include "engine/Point3.h"

namespace vexcode {

// The engine's 4 x 4 matrix, column-major exactly as OpenGL loads it: element (row r,
// column c) is m[c * 4 + r] and the translation is m[12], m[13], m[14]. Every builder
// multiplies on the right like the OpenGL matrix stack, so translate then rotate gives
// M = M x T x R (a point is rotated first, then translated). Angles are degrees.
class HMatrix {
public:
    HMatrix() { identity(); }

    void identity();
    void copy(const HMatrix& other) { *this = other; }
    // this = this x other.
    void multiply(const HMatrix& other);
    void translate(float x, float y, float z);
    // Columns 0, 1, 2 multiplied by x, y, z.
    void scale(float x, float y, float z);
    // Right-handed rotations; only the upper 3 x 3 part changes.
    void rotateX(float degrees);
    void rotateY(float degrees);
    void rotateZ(float degrees);

    // A rotation that turns the local -z axis toward `target` seen from `eye`, with no
    // translation. Straight up or down, or eye = target, gives the identity.
    void loadLookAt(const Point3& eye, const Point3& target);
    // this = this x look-at(eye, target).
    void multLookAt(const Point3& eye, const Point3& target);
    // Replaces this matrix with the OpenGL perspective projection. Throws a
    // RuntimeException when far = near, when the field of view has no sine (0, 360, ...)
    // or when aspect is 0, checked in that order.
    void loadPerspective(float fov_y, float aspect, float z_near, float z_far);

    void transpose();
    // Gauss-Jordan with partial pivoting. A singular matrix answers false and leaves
    // this matrix partly changed.
    bool invert();

    // Each point replaced by this matrix applied to it (w taken as 1, no division).
    void transformPoints(Point3* points, int32_t count) const;
    Point3 transform(const Point3& p) const {
        return {m[0] * p.x + m[4] * p.y + m[8] * p.z + m[12], m[1] * p.x + m[5] * p.y + m[9] * p.z + m[13],
                m[2] * p.x + m[6] * p.y + m[10] * p.z + m[14]};
    }

    static float vectorLength(float x, float y, float z);

    float& at(int row, int column) { return m[column * 4 + row]; }
    float at(int row, int column) const { return m[column * 4 + row]; }

    float m[16];
};

}  // namespace vexcode
