#pragma once

// A colour, components nominally 0 to 1 (float32). Shared with plugin libraries: keep
// the layout.
struct RgbaC {
    float red = 0.0f;
    float green = 0.0f;
    float blue = 0.0f;
    float alpha = 1.0f;

    bool operator==(const RgbaC& o) const {
        return red == o.red && green == o.green && blue == o.blue && alpha == o.alpha;
    }
    bool operator!=(const RgbaC& o) const { return !(*this == o); }
};
