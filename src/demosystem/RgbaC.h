#pragma once

// A colour of four float32 components, each nominally 0 to 1. Shared with plugin
// libraries: keep the layout.
struct RgbaC {
    float r = 0.0f;
    float g = 0.0f;
    float b = 0.0f;
    float a = 0.0f;

    constexpr RgbaC() = default;
    constexpr RgbaC(float r, float g, float b, float a = 1.0f) : r(r), g(g), b(b), a(a) {}
    constexpr bool operator==(const RgbaC& o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }
};
