#pragma once

#include "demosystem/Vec2C.h"

// A 2D affine transform of the layout as three rows of two floats, the third the
// translation: a point p maps to p.x * row[0] + p.y * row[1] + row[2]. Shared with
// plugin libraries: keep the layout.
struct Affine2C {
    float m[3][2] = {{1.0f, 0.0f}, {0.0f, 1.0f}, {0.0f, 0.0f}};

    Vec2C apply(const Vec2C& p) const {
        return Vec2C{p.x * m[0][0] + p.y * m[1][0] + m[2][0], p.x * m[0][1] + p.y * m[1][1] + m[2][1]};
    }
    static Affine2C scale(const Vec2C& s) {
        Affine2C a;
        a.m[0][0] = s.x;
        a.m[1][1] = s.y;
        return a;
    }
    static Affine2C translate(const Vec2C& t) {
        Affine2C a;
        a.m[2][0] = t.x;
        a.m[2][1] = t.y;
        return a;
    }
    // This transform followed by `then`.
    Affine2C followed_by(const Affine2C& then) const {
        Affine2C r;
        for (int row = 0; row < 3; ++row) {
            float x = m[row][0], y = m[row][1];
            r.m[row][0] = x * then.m[0][0] + y * then.m[1][0];
            r.m[row][1] = x * then.m[0][1] + y * then.m[1][1];
        }
        r.m[2][0] += then.m[2][0];
        r.m[2][1] += then.m[2][1];
        return r;
    }
};
