/*
 * Draws a 2D overlay with immediate-mode OpenGL. begin_gui resets both matrices to an orthographic
 * projection over the viewport's layout rectangle and turns off depth test, blending, texturing
 * and scissor, after which the line, point, box, grid, circle and text calls draw in layout units.
 * The viewport is looked up through the owning device each time, so it follows a render target
 * when one is set. Text uses display lists built from a bitmap font by set_font, whose base stays
 * in font_base_ until release_font_lists deletes them.
 */
#include "gldevice/GLGuiDrawC.h"

#include <cmath>
#include <cstring>

#include "demosystem/GraphicsDeviceC.h"
#include "demosystem/GraphicsViewportC.h"
#include "platform/BitmapFont.h"
#include "platform/GLHeaders.h"

namespace {
// 1 << 22 caps a grid at 4,194,304 interior points.
constexpr double kMaxGridPoints = 1 << 22;
}

GraphicsViewportC* GLGuiDrawC::viewport() const {
    if (!device_) return nullptr;
    DeviceIfaceC* v = device_->query_interface(family::kViewport);
    // The family is checked again before the downcast, since the device may answer with any
    // interface or null.
    return v && v->family_ident() == family::kViewport ? static_cast<GraphicsViewportC*>(v) : nullptr;
}

void GLGuiDrawC::fill_view(const RgbaC& colour) {
    GraphicsViewportC* v = viewport();
    if (!v) return;
    Box2C view = v->get_view_rect();
    // Depth writes are off so the fill leaves the depth buffer untouched, then turned on again
    // whatever they were before.
    glDepthMask(GL_FALSE);
    glColor3f(colour.r, colour.g, colour.b);
    glBegin(GL_QUADS);
    glVertex2f(view.minimum.x, view.minimum.y);
    glVertex2f(view.maximum.x, view.minimum.y);
    glVertex2f(view.maximum.x, view.maximum.y);
    glVertex2f(view.minimum.x, view.maximum.y);
    glEnd();
    glDepthMask(GL_TRUE);
}

void GLGuiDrawC::begin_gui() {
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    if (GraphicsViewportC* v = viewport()) {
        Box2C layout = v->get_layout_rect();
        // glOrtho refuses a zero-width or zero-height box, so the projection stays identity then.
        if (layout.minimum.x != layout.maximum.x && layout.minimum.y != layout.maximum.y)
            glOrtho(layout.minimum.x, layout.maximum.x, layout.minimum.y, layout.maximum.y, -1.0, 1.0);
    }
    glMatrixMode(GL_MODELVIEW);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_SCISSOR_TEST);
    glDepthMask(GL_TRUE);
}

void GLGuiDrawC::set_font(platform::BitmapFont* font) {
    if (!font) return;
    // The lists are generated once and rebuilt into the same range for each new font; glGenLists
    // answering 0 leaves text drawing off.
    if (!font_base_) font_base_ = glGenLists(kFontLists);
    if (font_base_) font->make_display_lists(0, kFontLists - 1, font_base_);
}

void GLGuiDrawC::draw_text(const Vec2C& point, const char* text) {
    if (!font_base_ || !text) return;
    glRasterPos2f(point.x, point.y);
    glPushAttrib(GL_LIST_BIT);
    glListBase(font_base_);
    // Each byte of the text calls list font_base_ plus that byte, so the characters index the
    // font's lists directly.
    glCallLists(GLsizei(std::strlen(text)), GL_UNSIGNED_BYTE, text);
    glPopAttrib();
}

void GLGuiDrawC::set_color(const RgbaC& c) { glColor4f(c.r, c.g, c.b, c.a); }

void GLGuiDrawC::set_point_size(float size) { glPointSize(size); }

void GLGuiDrawC::draw_line(const Vec2C& a, const Vec2C& b) {
    glBegin(GL_LINES);
    glVertex2f(a.x, a.y);
    glVertex2f(b.x, b.y);
    glEnd();
}

void GLGuiDrawC::draw_point(const Vec2C& p) {
    glBegin(GL_POINTS);
    glVertex2f(p.x, p.y);
    glEnd();
}

void GLGuiDrawC::draw_grid(float width, float height, float spacing) {
    // A spacing of zero or less (or not a number) has no multiples to mark.
    if (!(spacing > 0.0f)) return;
    double columns = std::floor(double(width) / spacing), rows = std::floor(double(height) / spacing);
    // For width 100, height 50, spacing 10: columns 10 and rows 5, so the loops mark i 1 to 9 and
    // j 1 to 4, 36 dots with none on the edges.
    if (rows <= 1.0 || !std::isfinite(columns) || !std::isfinite(rows)) return;
    // Millions of dots are no grid anyone can see, only a frame that never ends.
    if ((columns - 1.0) * (rows - 1.0) > kMaxGridPoints) return;
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glPointSize(1.0f);
    glBegin(GL_POINTS);
    for (long i = 1; i < long(columns); ++i)
        for (long j = 1; j < long(rows); ++j) glVertex2f(float(i * double(spacing)), float(j * double(spacing)));
    glEnd();
}

void GLGuiDrawC::draw_selection(const Vec2C& a, const Vec2C& b) {
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    glEnable(GL_LINE_STIPPLE);
    glLineStipple(1, 0x5555);
    glEnable(GL_BLEND);
    // White times one minus the colour below: the dots invert what they cover.
    glBlendFunc(GL_ONE_MINUS_DST_COLOR, GL_ZERO);
    draw_box(a, b);
    glDisable(GL_LINE_STIPPLE);
    glDisable(GL_BLEND);
}

void GLGuiDrawC::draw_box(const Vec2C& a, const Vec2C& b) {
    glBegin(GL_LINE_LOOP);
    glVertex2f(a.x, a.y);
    glVertex2f(b.x, a.y);
    glVertex2f(b.x, b.y);
    glVertex2f(a.x, b.y);
    glEnd();
}

void GLGuiDrawC::draw_circle(const Vec2C& centre, float radius) {
    Vec2C p[16];
    for (int k = 0; k < 16; ++k) {
        // Sine gives x and cosine y, so p[0] lies at (centre.x, centre.y + radius).
        float angle = float(k) * 0.3926991f;
        p[k] = {centre.x + radius * std::sin(angle), centre.y + radius * std::cos(angle)};
    }
    draw_line(p[2], p[10]);
    draw_line(p[6], p[14]);
    glBegin(GL_LINE_LOOP);
    for (const Vec2C& q : p) glVertex2f(q.x, q.y);
    glEnd();
}

void GLGuiDrawC::release_font_lists() {
    // The context that owns the lists must be current; destroy_window makes it current before
    // calling this.
    if (font_base_) glDeleteLists(font_base_, kFontLists);
    font_base_ = 0;
}
