#include "ui/TitlePicture.h"

#include <algorithm>
#include <cmath>

namespace ui {

namespace {

uint32_t hash(uint32_t x) {
    x ^= x >> 16;
    x *= 0x7feb352dU;
    x ^= x >> 15;
    x *= 0x846ca68bU;
    x ^= x >> 16;
    return x;
}

float mix(float a, float b, float t) { return a + (b - a) * t; }

}  // namespace

// A dusk sky over still water: a halo around a low sun, a band of light at the
// horizon, stars above, and the sky mirrored with ripples below.
void paint_title_picture(uint8_t* rgb) {
    const int w = kTitlePictureWidth, h = kTitlePictureHeight;
    const float horizon = 170.0f;
    const float sun_x = 280.0f, sun_y = 150.0f;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            float sy = float(y);
            float sx = float(x);
            bool water = sy > horizon;
            if (water) {
                // Mirror the sky, bent by ripples that grow towards the viewer.
                float depth = (sy - horizon) / (h - horizon);
                sx += std::sin(sy * 0.9f + depth * 6.0f) * 3.0f * depth;
                sy = horizon - (sy - horizon) * 1.4f;
            }
            float t = std::clamp(sy / horizon, 0.0f, 1.0f);
            // Deep indigo overhead to a warm rose at the horizon.
            float r = mix(10, 210, t * t), g = mix(8, 90, t * t * t), b = mix(48, 120, t);
            float dx = sx - sun_x, dy = (sy - sun_y) * 1.3f;
            float d = std::sqrt(dx * dx + dy * dy);
            float halo = std::exp(-d / 45.0f);
            float core = d < 18.0f ? 1.0f : std::exp(-(d - 18.0f) / 3.0f);
            r += 255 * (0.55f * halo + core);
            g += 200 * (0.45f * halo + 0.9f * core);
            b += 140 * (0.25f * halo + 0.7f * core);
            float band = std::exp(-std::fabs(sy - horizon) / 6.0f);
            r += 60 * band;
            g += 30 * band;
            if (!water && sy < horizon - 40) {
                uint32_t s = hash(uint32_t(y * w + x));
                if ((s & 0x3FF) < 3) {
                    float twinkle = float((s >> 10) & 0xFF) / 255.0f;
                    r += 200 * twinkle;
                    g += 200 * twinkle;
                    b += 220 * twinkle;
                }
            }
            if (water) {
                r *= 0.62f;
                g *= 0.66f;
                b *= 0.8f;
            }
            uint8_t* p = rgb + (y * w + x) * 3;
            p[0] = uint8_t(std::clamp(r, 0.0f, 255.0f));
            p[1] = uint8_t(std::clamp(g, 0.0f, 255.0f));
            p[2] = uint8_t(std::clamp(b, 0.0f, 255.0f));
        }
    }
}

}  // namespace ui
