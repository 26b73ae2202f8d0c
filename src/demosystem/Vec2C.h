#pragma once

// A 2D point or vector of the layout (float32 each). Passed by value and by reference
// across the plugin boundary: keep the layout (two floats, nothing virtual).
struct Vec2C {
    float x = 0.0f;
    float y = 0.0f;

    constexpr Vec2C() = default;
    constexpr Vec2C(float x, float y) : x(x), y(y) {}

    constexpr Vec2C operator+(const Vec2C& o) const { return {x + o.x, y + o.y}; }
    constexpr Vec2C operator-(const Vec2C& o) const { return {x - o.x, y - o.y}; }
    constexpr Vec2C operator*(float s) const { return {x * s, y * s}; }
    constexpr bool operator==(const Vec2C& o) const { return x == o.x && y == o.y; }
};
