#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "engine/HMatrix.h"
#include "support/RuntimeException.h"

using vexcode::HMatrix;
using vexcode::Point3;

namespace {

void expect_point(const Point3& p, float x, float y, float z, float tol = 1e-5f) {
    EXPECT_NEAR(p.x, x, tol);
    EXPECT_NEAR(p.y, y, tol);
    EXPECT_NEAR(p.z, z, tol);
}

void expect_identity(const HMatrix& m, float tol = 1e-5f) {
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(m.m[i], i % 5 == 0 ? 1.0f : 0.0f, tol) << "element " << i;
}

std::string perspective_error(float fov, float aspect, float n, float f) {
    HMatrix m;
    try {
        m.loadPerspective(fov, aspect, n, f);
    } catch (const vexcode::RuntimeException& e) {
        return e.message();
    }
    return "";
}

}  // namespace

TEST(HMatrix, BuildersMultiplyOnTheRightLikeTheGLStack) {
    // Each rotation by 90 degrees is right-handed about its axis.
    struct Case {
        void (HMatrix::*rotate)(float);
        Point3 in, out;
    } cases[] = {
        {&HMatrix::rotateX, {0, 1, 0}, {0, 0, 1}},
        {&HMatrix::rotateY, {0, 0, 1}, {1, 0, 0}},
        {&HMatrix::rotateZ, {1, 0, 0}, {0, 1, 0}},
    };
    for (const Case& c : cases) {
        HMatrix m;
        (m.*c.rotate)(90.0f);
        expect_point(m.transform(c.in), c.out.x, c.out.y, c.out.z);
    }

    // Translate, then rotate, then scale: the point is scaled, rotated, then moved.
    HMatrix m;
    m.translate(10, 20, 30);
    m.rotateZ(90);
    m.scale(2, 3, 4);
    expect_point(m.transform({1, 1, 1}), 10 - 3, 20 + 2, 30 + 4);
    // Column-major: the translation sits in m[12..14].
    EXPECT_FLOAT_EQ(m.m[12], 10);
    EXPECT_FLOAT_EQ(m.m[13], 20);
    EXPECT_FLOAT_EQ(m.m[14], 30);

    // multiply is this = this x other: the same sequence built from separate matrices.
    HMatrix t, r, s, product;
    t.translate(10, 20, 30);
    r.rotateZ(90);
    s.scale(2, 3, 4);
    product.multiply(t);
    product.multiply(r);
    product.multiply(s);
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(product.m[i], m.m[i], 1e-5f);

    Point3 points[2] = {{1, 1, 1}, {0, 0, 0}};
    m.transformPoints(points, 2);
    expect_point(points[0], 7, 22, 34);
    expect_point(points[1], 10, 20, 30);

    m.transpose();
    EXPECT_FLOAT_EQ(m.m[3], 10);
    EXPECT_FLOAT_EQ(m.m[7], 20);
    EXPECT_FLOAT_EQ(m.m[11], 30);
    EXPECT_FLOAT_EQ(HMatrix::vectorLength(2, 3, 6), 7);
}

TEST(HMatrix, LookAtTurnsMinusZTowardTheTarget) {
    HMatrix m;
    m.loadLookAt({0, 0, 0}, {0, 0, -5});
    expect_identity(m);

    // Straight up, straight down and eye = target keep the identity.
    const Point3 degenerate[][2] = {{{1, 2, 3}, {1, 9, 3}}, {{1, 2, 3}, {1, -9, 3}}, {{1, 2, 3}, {1, 2, 3}}};
    for (const auto& d : degenerate) {
        m.translate(5, 5, 5);
        m.loadLookAt(d[0], d[1]);
        expect_identity(m);
    }

    // From (1, 2, 3) toward (4, 2, 7): the direction is (0.6, 0, 0.8); side is
    // (-0.8, 0, 0.6), up stays (0, 1, 0). No translation.
    m.loadLookAt({1, 2, 3}, {4, 2, 7});
    expect_point(m.transform({0, 0, -1}), 0.6f, 0, 0.8f);
    expect_point(m.transform({1, 0, 0}), -0.8f, 0, 0.6f);
    expect_point(m.transform({0, 1, 0}), 0, 1, 0);

    // Looking down at 45 degrees: up tilts back toward the eye.
    m.loadLookAt({0, 0, 0}, {0, -1, -1});
    const float h = std::sqrt(0.5f);
    expect_point(m.transform({0, 0, -1}), 0, -h, -h);
    expect_point(m.transform({0, 1, 0}), 0, h, -h);

    // multLookAt multiplies on the right.
    HMatrix moved;
    moved.translate(0, 0, 10);
    moved.multLookAt({0, 0, 0}, {1, 0, 0});
    expect_point(moved.transform({0, 0, -1}), 1, 0, 10);
}

TEST(HMatrix, PerspectiveAndItsErrorsInOrder) {
    HMatrix m;
    m.loadPerspective(90.0f, 2.0f, 1.0f, 3.0f);
    const float expected[16] = {0.5f, 0, 0, 0, 0, 1, 0, 0, 0, 0, -2, -1, 0, 0, -3, 0};
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(m.m[i], expected[i], 1e-6f) << "element " << i;

    // A zoom factor z gives fov_y = 2 atan(1/z) and m[5] = z.
    const float zoom = 3.2f;
    m.loadPerspective(float(2.0 * std::atan(1.0 / zoom) * 57.29577951308232), 1.0f, 0.01f, 10000.0f);
    EXPECT_NEAR(m.m[5], zoom, 1e-5f);

    EXPECT_EQ(perspective_error(60, 1, 5, 5), "HMatrix::loadPerspective() Bad 'z_near' and/or 'z_far' plane!");
    EXPECT_EQ(perspective_error(0, 1, 1, 5), "HMatrix::loadPerspective() Bad fov_y=0.0 !");
    EXPECT_EQ(perspective_error(60, 0, 1, 5), "HMatrix::loadPerspective() Bad aspect=0.0 !");
    EXPECT_EQ(perspective_error(0, 0, 5, 5), "HMatrix::loadPerspective() Bad 'z_near' and/or 'z_far' plane!");
    EXPECT_EQ(perspective_error(0, 0, 1, 5), "HMatrix::loadPerspective() Bad fov_y=0.0 !");
}

TEST(HMatrix, InvertWithPivotingAndSingularMatrices) {
    HMatrix m;
    m.translate(3, -4, 5);
    m.rotateY(30);
    m.rotateX(-50);
    m.scale(2, 0.5f, 3);
    HMatrix inverse = m;
    ASSERT_TRUE(inverse.invert());
    HMatrix product = m;
    product.multiply(inverse);
    expect_identity(product);

    // A zero in the first pivot position needs a row swap.
    HMatrix swap;
    for (float& v : swap.m) v = 0;
    swap.at(0, 1) = 2;
    swap.at(1, 0) = 4;
    swap.at(2, 2) = 1;
    swap.at(3, 3) = 1;
    HMatrix swap_inverse = swap;
    ASSERT_TRUE(swap_inverse.invert());
    EXPECT_FLOAT_EQ(swap_inverse.at(0, 1), 0.25f);
    EXPECT_FLOAT_EQ(swap_inverse.at(1, 0), 0.5f);

    HMatrix singular;
    singular.scale(1, 0, 1);
    EXPECT_FALSE(singular.invert());
    HMatrix projection_like;
    projection_like.m[15] = 0;
    EXPECT_FALSE(projection_like.invert());
}
