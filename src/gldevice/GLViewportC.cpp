/*
 * Maps a window's pixel rectangle onto a layout rectangle and turns an effect's box into an OpenGL
 * projection and a scissor rectangle. set_window_rect and set_layout_rect both end in rescale,
 * whose four factors every conversion reads, so both rectangles must be set before conversions or
 * projections give anything but zeros. Each set_* projection method stores its bounds and kind,
 * loads the matrices and then sets the scissor; apply reloads that stored pair.
 */
#include "gldevice/GLViewportC.h"

#include <algorithm>
#include <cmath>

#include "platform/GLHeaders.h"

namespace {

// Rounds as the scissor rectangle always has: add a half, truncate towards zero.
int round_half_up(double v) { return static_cast<int>(v + 0.5); }

// Clamps v between a and b whichever is larger, so a view rectangle stored with swapped corners
// still bounds the box.
float clamp_between(float v, float a, float b) { return std::clamp(v, std::min(a, b), std::max(a, b)); }

}  // namespace

GLViewportC* GLViewportC::create() { return new GLViewportC(); }

// Example: 640 pixels over a layout from 0 to 320 give 2 pixels per unit and 0.5 units per pixel.
// A window of one pixel or less either way, or a layout without extent, zeroes all four factors;
// the delta conversions then return zero and pixel_to_layout the layout minimum.
void GLViewportC::rescale() {
    double lw = double(layout_.maximum.x) - layout_.minimum.x;
    double lh = double(layout_.maximum.y) - layout_.minimum.y;
    if (width_ > 1 && height_ > 1 && lw != 0.0 && lh != 0.0) {
        pixels_per_unit_x_ = width_ / lw;
        pixels_per_unit_y_ = height_ / lh;
        units_per_pixel_x_ = lw / width_;
        units_per_pixel_y_ = lh / height_;
    } else {
        pixels_per_unit_x_ = pixels_per_unit_y_ = units_per_pixel_x_ = units_per_pixel_y_ = 0.0;
    }
}

void GLViewportC::set_window_rect(int x, int y, int width, int height) {
    x_ = x;
    y_ = y;
    width_ = width;
    height_ = height;
    rescale();
}

void GLViewportC::set_layout_rect(const Box2C& box) {
    layout_ = box;
    rescale();
}

Vec2C GLViewportC::pixel_to_layout(const Vec2C& p) {
    return {float(p.x * units_per_pixel_x_ + layout_.minimum.x), float(p.y * units_per_pixel_y_ + layout_.minimum.y)};
}

Vec2C GLViewportC::layout_to_pixel(const Vec2C& p) {
    return {float((double(p.x) - layout_.minimum.x) * pixels_per_unit_x_),
            float((double(p.y) - layout_.minimum.y) * pixels_per_unit_y_)};
}

Vec2C GLViewportC::pixel_delta_to_layout(const Vec2C& d) {
    return {float(d.x * units_per_pixel_x_), float(d.y * units_per_pixel_y_)};
}

Vec2C GLViewportC::layout_delta_to_pixel(const Vec2C& d) {
    return {float(d.x * pixels_per_unit_x_), float(d.y * pixels_per_unit_y_)};
}

// Example at 2 pixels per unit, with layout and view x from 0 to 100 and x_ of 5: a box from -10
// to 50 clips to 0..50, giving scissor x 5 and width 100.
void GLViewportC::set_scissor_of(const Box2C& box) {
    Box2C clipped;
    clipped.minimum.x = clamp_between(box.minimum.x, view_.minimum.x, view_.maximum.x);
    clipped.minimum.y = clamp_between(box.minimum.y, view_.minimum.y, view_.maximum.y);
    clipped.maximum.x = clamp_between(box.maximum.x, view_.minimum.x, view_.maximum.x);
    clipped.maximum.y = clamp_between(box.maximum.y, view_.minimum.y, view_.maximum.y);
    Vec2C p = layout_to_pixel(clipped.minimum);
    Vec2C s = layout_delta_to_pixel(clipped.size());
    // A box given with its corners swapped has a negative size; OpenGL refuses that,
    // and nothing of it is to be drawn anyway.
    scissor_ = {round_half_up(p.x) + x_, round_half_up(p.y) + y_, std::max(0, round_half_up(s.x)),
                std::max(0, round_half_up(s.y))};
    glScissor(scissor_.x, scissor_.y, scissor_.width, scissor_.height);
    glEnable(GL_SCISSOR_TEST);
}

void GLViewportC::load_projection() const {
    double l = bounds_[0], r = bounds_[1], b = bounds_[2], t = bounds_[3], n = bounds_[4], f = bounds_[5];
    // The pixel projection reads the current window size, not the stored bounds, so apply after a
    // resize follows the new size.
    if (kind_ == kPixelOrtho) {
        l = 0.0;
        r = width_;
        b = 0.0;
        t = height_;
    }
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // A box or window without extent gives no projection; OpenGL would refuse it and
    // keep whatever was loaded before. The scissor rectangle of such a box is empty.
    bool finite = std::isfinite(l) && std::isfinite(r) && std::isfinite(b) && std::isfinite(t) && std::isfinite(n) &&
                  std::isfinite(f);
    if (finite && l != r && b != t && n != f) {
        if (kind_ == kPerspective) {
            // A frustum whose near or far plane is at or behind the eye is skipped too, leaving
            // the identity just loaded.
            if (n > 0.0 && f > 0.0) glFrustum(l, r, b, t, n, f);
        } else {
            glOrtho(l, r, b, t, n, f);
        }
    }
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

void GLViewportC::set_ortho(const Box2C& box, float xl, float xr, float yt, float yb, float near_plane,
                            float far_plane) {
    // hx is projection units per layout unit across the box; the bounds extend at that rate from
    // the box's edges out to the layout's, as the OpenGL viewport spans the whole layout. Example:
    // box x 0..10, left -1, right 1, layout x -5..15: hx 0.2, left -2, right 2.
    double hx = (double(xr) - xl) / std::fabs(double(box.maximum.x) - box.minimum.x);
    double hy = (double(yt) - yb) / std::fabs(double(box.maximum.y) - box.minimum.y);
    bounds_[0] = xl + hx * (double(layout_.minimum.x) - box.minimum.x);
    bounds_[1] = xr + hx * (double(layout_.maximum.x) - box.maximum.x);
    bounds_[2] = yb + hy * (double(layout_.minimum.y) - box.minimum.y);
    bounds_[3] = yt + hy * (double(layout_.maximum.y) - box.maximum.y);
    bounds_[4] = near_plane;
    bounds_[5] = far_plane;
    kind_ = kOrtho;
    load_projection();
    set_scissor_of(box);
}

void GLViewportC::set_perspective(const Box2C& box, float fov, float aspect, float near_plane, float far_plane) {
    double w = width_, h = height_;
    Vec2C c = layout_to_pixel(box.center());
    Vec2C s = layout_delta_to_pixel(box.size());
    // l is the near-plane half-width that makes fov span the box rather than the window, widened
    // by the window-to-box width ratio; 0.01745329252 turns degrees into radians. f scales it
    // vertically by height over width, the pixel aspect and the caller's aspect.
    double l = (w - 1.0) / s.x * std::tan(fov * 0.5 * 0.01745329252) * near_plane;
    double f = h / w * pixel_aspect_ * aspect;
    // dx and dy move the frustum's axis to the box centre: a centre at pixel 0 gives dx = l, at
    // pixel w - 1 gives -l, a centred box about zero.
    double dx = (1.0 - 2.0 * c.x / (w - 1.0)) * l;
    double dy = (1.0 - 2.0 * c.y / (h - 1.0)) * l * f;
    bounds_[0] = dx - l;
    bounds_[1] = dx + l;
    bounds_[2] = dy - l * f;
    bounds_[3] = dy + l * f;
    bounds_[4] = near_plane;
    bounds_[5] = far_plane;
    kind_ = kPerspective;
    load_projection();
    set_scissor_of(box);
}

void GLViewportC::set_pixel_ortho(const Box2C& box, float near_plane, float far_plane) {
    bounds_[0] = 0.0;
    bounds_[1] = width_;
    bounds_[2] = 0.0;
    bounds_[3] = height_;
    bounds_[4] = near_plane;
    bounds_[5] = far_plane;
    kind_ = kPixelOrtho;
    load_projection();
    set_scissor_of(box);
}

void GLViewportC::apply() {
    load_projection();
    glScissor(scissor_.x, scissor_.y, scissor_.width, scissor_.height);
    glEnable(GL_SCISSOR_TEST);
}

void GLViewportC::fit_layout(int w, int h) {
    // Example: a view 4 by 3 in an 800 by 400 window: 200 is not below 133, so the height stays 3
    // and the width becomes 6; mx is 1 and the layout runs from -1 to 5, the view centred across
    // it.
    double a = std::fabs(double(view_.maximum.x) - view_.minimum.x);
    double b = std::fabs(double(view_.maximum.y) - view_.minimum.y);
    if (w <= 0 || h <= 0 || a == 0.0 || b == 0.0) return;
    double c, d;
    if (w / a < h / b) {
        c = a;
        d = a * (double(h) / w);
    } else {
        c = b * (double(w) / h);
        d = b;
    }
    double mx = c * 0.5 - a * 0.5, my = d * 0.5 - b * 0.5;
    set_layout_rect(Box2C(float(-mx), float(-my), float(c - mx), float(d - my)));
}

void GLViewportC::grow_layout(int w, int h) {
    // width_ and height_ must still hold the old size: called after set_window_rect with the new
    // one, d is zero. Example: 640 to 700 pixels at 0.5 units per pixel adds 15 units to each
    // side.
    Vec2C d = pixel_delta_to_layout(Vec2C(float((w - width_) * 0.5), float((h - height_) * 0.5)));
    set_layout_rect(Box2C(layout_.minimum - d, layout_.maximum + d));
}
