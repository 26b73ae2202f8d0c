#include "engine/HMatrix.h"

#include <cmath>
#include <utility>

#include "support/RuntimeException.h"

namespace vexcode {

namespace {

constexpr double kDegToRad = 0.017453292519943295;

// this x R where R only mixes columns a and b: new a = a cos + b sin, new b = b cos - a sin.
// Rows 0 to 2 only, as the rotation never touches the projective row.
void rotate_columns(float* m, int a, int b, float degrees) {
    const double r = degrees * kDegToRad;
    const float c = float(std::cos(r)), s = float(std::sin(r));
    for (int row = 0; row < 3; ++row) {
        const float va = m[a * 4 + row], vb = m[b * 4 + row];
        m[a * 4 + row] = va * c + vb * s;
        m[b * 4 + row] = vb * c - va * s;
    }
}

}  // namespace

void HMatrix::identity() {
    for (int i = 0; i < 16; ++i) m[i] = (i % 5 == 0) ? 1.0f : 0.0f;
}

void HMatrix::multiply(const HMatrix& other) {
    float r[16];
    for (int c = 0; c < 4; ++c)
        for (int row = 0; row < 4; ++row)
            r[c * 4 + row] = m[row] * other.m[c * 4] + m[4 + row] * other.m[c * 4 + 1] +
                             m[8 + row] * other.m[c * 4 + 2] + m[12 + row] * other.m[c * 4 + 3];
    for (int i = 0; i < 16; ++i) m[i] = r[i];
}

void HMatrix::translate(float x, float y, float z) {
    for (int row = 0; row < 4; ++row) m[12 + row] += m[row] * x + m[4 + row] * y + m[8 + row] * z;
}

void HMatrix::scale(float x, float y, float z) {
    for (int row = 0; row < 4; ++row) {
        m[row] *= x;
        m[4 + row] *= y;
        m[8 + row] *= z;
    }
}

// About X: (1,1) = cos, (2,1) = sin, (1,2) = -sin, (2,2) = cos.
void HMatrix::rotateX(float degrees) { rotate_columns(m, 1, 2, degrees); }
// About Y: (0,0) = cos, (2,0) = -sin, (0,2) = sin, (2,2) = cos: column 2 gains column 0.
void HMatrix::rotateY(float degrees) { rotate_columns(m, 2, 0, degrees); }
// About Z: (0,0) = cos, (1,0) = sin, (0,1) = -sin, (1,1) = cos.
void HMatrix::rotateZ(float degrees) { rotate_columns(m, 0, 1, degrees); }

void HMatrix::loadLookAt(const Point3& eye, const Point3& target) {
    identity();
    float dx = target.x - eye.x, dy = target.y - eye.y, dz = target.z - eye.z;
    const float len = vectorLength(dx, dy, dz);
    if ((dx == 0.0f && dz == 0.0f) || len == 0.0f) return;
    dx /= len;
    dy /= len;
    dz /= len;
    const float side_len = vectorLength(-dz, 0.0f, dx);
    const float sx = -dz / side_len, sy = 0.0f, sz = dx / side_len;
    // up = side x d
    const float ux = sy * dz - sz * dy, uy = sz * dx - sx * dz, uz = sx * dy - sy * dx;
    m[0] = sx, m[1] = sy, m[2] = sz;
    m[4] = ux, m[5] = uy, m[6] = uz;
    m[8] = -dx, m[9] = -dy, m[10] = -dz;
}

void HMatrix::multLookAt(const Point3& eye, const Point3& target) {
    HMatrix look;
    look.loadLookAt(eye, target);
    multiply(look);
}

void HMatrix::loadPerspective(float fov_y, float aspect, float z_near, float z_far) {
    const double a = fov_y * 0.008726646259971648;
    const double s = std::sin(a);
    if (z_far - z_near == 0.0f) VX_THROW("HMatrix::loadPerspective() Bad 'z_near' and/or 'z_far' plane!");
    if (s == 0.0) VX_THROW("HMatrix::loadPerspective() Bad fov_y=%.1f !", double(fov_y));
    if (aspect == 0.0f) VX_THROW("HMatrix::loadPerspective() Bad aspect=%.1f !", double(aspect));
    const float f = float(std::cos(a) / s);
    for (float& v : m) v = 0.0f;
    m[0] = f / aspect;
    m[5] = f;
    m[10] = -(z_far + z_near) / (z_far - z_near);
    m[11] = -1.0f;
    m[14] = -2.0f * z_far * z_near / (z_far - z_near);
}

void HMatrix::transpose() {
    for (int r = 0; r < 4; ++r)
        for (int c = r + 1; c < 4; ++c) std::swap(m[c * 4 + r], m[r * 4 + c]);
}

bool HMatrix::invert() {
    // Row-wise copies (a[row][col]); this matrix becomes the identity and receives
    // every row operation made on the copy.
    float a[4][4];
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) a[r][c] = at(r, c);
    identity();
    for (int col = 0; col < 4; ++col) {
        int pivot_row = col;
        for (int r = col + 1; r < 4; ++r)
            if (std::fabs(a[r][col]) > std::fabs(a[pivot_row][col])) pivot_row = r;
        if (pivot_row != col)
            for (int c = 0; c < 4; ++c) {
                std::swap(a[pivot_row][c], a[col][c]);
                std::swap(at(pivot_row, c), at(col, c));
            }
        const float pivot = a[col][col];
        if (pivot == 0.0f) return false;
        for (int c = 0; c < 4; ++c) {
            a[col][c] /= pivot;
            at(col, c) /= pivot;
        }
        for (int r = 0; r < 4; ++r) {
            if (r == col) continue;
            const float f = a[r][col];
            if (f == 0.0f) continue;
            for (int c = 0; c < 4; ++c) {
                a[r][c] -= f * a[col][c];
                at(r, c) -= f * at(col, c);
            }
        }
    }
    return true;
}

void HMatrix::transformPoints(Point3* points, int32_t count) const {
    for (int32_t i = 0; i < count; ++i) points[i] = transform(points[i]);
}

float HMatrix::vectorLength(float x, float y, float z) { return std::sqrt(x * x + y * y + z * z); }

}  // namespace vexcode
