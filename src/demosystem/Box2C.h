#pragma once

#include "demosystem/Vec2C.h"

// A box of the layout given by its minimum and its maximum corner. Nothing keeps the
// corners ordered: a box whose maximum lies below its minimum has a negative size.
// Shared with plugin libraries: keep the layout (two Vec2C).
struct Box2C {
    Vec2C minimum;
    Vec2C maximum;

    constexpr Box2C() = default;
    constexpr Box2C(Vec2C minimum, Vec2C maximum) : minimum(minimum), maximum(maximum) {}
    constexpr Box2C(float x0, float y0, float x1, float y1) : minimum(x0, y0), maximum(x1, y1) {}

    constexpr float width() const { return maximum.x - minimum.x; }
    constexpr float height() const { return maximum.y - minimum.y; }
    constexpr Vec2C size() const { return maximum - minimum; }
    constexpr Vec2C center() const { return {(minimum.x + maximum.x) * 0.5f, (minimum.y + maximum.y) * 0.5f}; }
    constexpr bool operator==(const Box2C& o) const { return minimum == o.minimum && maximum == o.maximum; }
    // Whether the point lies in the box, borders included (for an ordered box).
    constexpr bool contains(const Vec2C& p) const {
        return p.x >= minimum.x && p.x <= maximum.x && p.y >= minimum.y && p.y <= maximum.y;
    }
};
