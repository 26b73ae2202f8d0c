#pragma once

#include <cstdint>

#include "demosystem/DeviceIfaceC.h"
#include "demosystem/RgbaC.h"
#include "demosystem/Vec2C.h"

namespace platform {
class BitmapFont;
}

// The immediate drawing interface of a graphics device (family (0, 0x3000003)): simple
// 2D marks in layout units for editor overlays. Operations 0 to 13 are DeviceIfaceC's.
// The virtual order is binding for plugin libraries.
class GraphicsGuiDrawC : public DeviceIfaceC {
public:
    // Fills the viewport's view rectangle (the alpha component is not used).
    virtual void fill_view(const RgbaC& colour) = 0;
    // A 2D projection over the layout rectangle; depth test, blending, texturing and
    // scissor test off.
    virtual void begin_gui() = 0;
    virtual void end_gui() = 0;
    // Builds the text display lists from `font` once (the font stays the caller's).
    virtual void set_font(platform::BitmapFont* font) = 0;
    // Draws the text's bytes at the point; nothing before a font is set.
    virtual void draw_text(const Vec2C& point, const char* text) = 0;
    virtual void set_color(const RgbaC& colour) = 0;
    virtual void set_point_size(float size) = 0;
    virtual void draw_line(const Vec2C& a, const Vec2C& b) = 0;
    virtual void draw_point(const Vec2C& p) = 0;
    // Dots at every multiple of `spacing` strictly inside width x height.
    virtual void draw_grid(float width, float height, float spacing) = 0;
    // A dotted rectangle that inverts what lies below it.
    virtual void draw_selection(const Vec2C& a, const Vec2C& b) = 0;
    virtual void draw_box(const Vec2C& a, const Vec2C& b) = 0;
    virtual void draw_circle(const Vec2C& centre, float radius) = 0;
};
