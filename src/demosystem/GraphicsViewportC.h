#pragma once

#include "demosystem/Box2C.h"
#include "demosystem/DeviceIfaceC.h"
#include "demosystem/Vec2C.h"

// The viewport interface of a graphics device or of an offscreen buffer (family
// (0, 0x3000002)): maps layout units to pixels and sets an effect's projection and
// scissor box. Operations 0 to 13 are DeviceIfaceC's. The virtual order is binding for
// plugin libraries.
class GraphicsViewportC : public DeviceIfaceC {
public:
    // A frustum whose field of view (degrees) spans the box's width and whose axis
    // passes through the box's centre.
    virtual void set_perspective(const Box2C& box, float fov, float aspect, float near_plane, float far_plane) = 0;
    // An orthographic projection under which the box shows x from `left` to `right` and
    // y from `bottom` to `top`, the rest of the layout continuing the same mapping.
    virtual void set_ortho(const Box2C& box, float left, float right, float top, float bottom, float near_plane,
                           float far_plane) = 0;
    // An orthographic projection in window pixels.
    virtual void set_pixel_ortho(const Box2C& box, float near_plane, float far_plane) = 0;
    virtual Vec2C pixel_to_layout(const Vec2C& point) = 0;
    virtual Vec2C layout_to_pixel(const Vec2C& point) = 0;
    virtual Vec2C pixel_delta_to_layout(const Vec2C& delta) = 0;
    virtual Vec2C layout_delta_to_pixel(const Vec2C& delta) = 0;
    // The part of layout space the window shows.
    virtual Box2C get_layout_rect() = 0;
    // The document's layout area.
    virtual Box2C get_view_rect() = 0;
    virtual int get_width() = 0;
    virtual int get_height() = 0;
    virtual float get_pixel_aspect() = 0;
    virtual void set_pixel_aspect(float aspect) = 0;
    virtual void set_window_rect(int x, int y, int width, int height) = 0;
    virtual void set_layout_rect(const Box2C& box) = 0;
    virtual void set_view_rect(const Box2C& box) = 0;
    // Loads the projection and scissor box set last.
    virtual void apply() = 0;
};
