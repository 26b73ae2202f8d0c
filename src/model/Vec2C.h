#pragma once

// A point or size in layout units (float32). Shared with plugin libraries: keep the layout.
struct Vec2C {
    float x = 0.0f;
    float y = 0.0f;

    bool operator==(const Vec2C& o) const { return x == o.x && y == o.y; }
    bool operator!=(const Vec2C& o) const { return !(*this == o); }
};
