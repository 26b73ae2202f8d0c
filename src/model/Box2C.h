#pragma once

#include "model/Vec2C.h"

// An axis-aligned box in layout units: minimum and maximum corner. Shared with plugin
// libraries: keep the layout.
struct Box2C {
    Vec2C minimum;
    Vec2C maximum;

    // Borders count as inside.
    bool contains(const Vec2C& p) const {
        return p.x >= minimum.x && p.x <= maximum.x && p.y >= minimum.y && p.y <= maximum.y;
    }
};
