#include <gtest/gtest.h>

#include <cmath>

#include "GLTestSupport.h"
#include "gldevice/GLViewportC.h"
#include "platform/GLHeaders.h"

using namespace gltest;

namespace {

// One window whose context takes the projections the viewports load.
class Viewport : public testing::Test {
protected:
    static void SetUpTestSuite() { device_ = open_windowed(64, 64).release(); }
    static void TearDownTestSuite() {
        if (device_) device_->release();
        device_ = nullptr;
    }
    void SetUp() override {
        ASSERT_TRUE(device_);
        device_->activate();
    }
    static GLDeviceC* device_;
};
GLDeviceC* Viewport::device_ = nullptr;

void expect_box(const Box2C& b, float x0, float y0, float x1, float y1) {
    EXPECT_NEAR(b.minimum.x, x0, 0.01);
    EXPECT_NEAR(b.minimum.y, y0, 0.01);
    EXPECT_NEAR(b.maximum.x, x1, 0.01);
    EXPECT_NEAR(b.maximum.y, y1, 0.01);
}

}  // namespace

// The device's resizing keeps a 640 x 480 layout centred and undistorted, and gives
// OpenGL the whole window.
TEST_F(Viewport, FittingTheLayoutIntoWindowsOfOtherShapes) {
    struct Case {
        int w, h;
        float x0, y0, x1, y1;
        double pixels_per_unit;
    } cases[] = {
        {1280, 720, -106.667f, 0, 746.667f, 480, 1.5},
        {800, 600, 0, 0, 640, 480, 1.25},
        {640, 960, 0, -240, 640, 720, 1.0},
    };
    GLViewportC& v = *device_->viewport();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.w);
        v.set_view_rect(Box2C(0, 0, 640, 480));
        v.set_layout_rect(Box2C(0, 0, 640, 480));
        // What the device does when its window's size changes.
        device_->set_size(0, 0, c.w, c.h);
        expect_box(v.get_layout_rect(), c.x0, c.y0, c.x1, c.y1);
        GLint gl[4];
        glGetIntegerv(GL_VIEWPORT, gl);
        EXPECT_EQ(gl[0], 0);
        EXPECT_EQ(gl[1], 0);
        EXPECT_EQ(gl[2], c.w);
        EXPECT_EQ(gl[3], c.h);
        EXPECT_NEAR(v.pixels_per_unit_x(), c.pixels_per_unit, 1e-6) << c.w;
        EXPECT_NEAR(v.pixels_per_unit_y(), c.pixels_per_unit, 1e-6) << c.w;
        Vec2C p = v.layout_to_pixel(Vec2C(320, 240));
        EXPECT_NEAR(p.x, c.w / 2.0, 0.01) << "the layout's centre is the window's";
        EXPECT_NEAR(p.y, c.h / 2.0, 0.01);
        Vec2C back = v.pixel_to_layout(p);
        EXPECT_NEAR(back.x, 320, 0.01);
        EXPECT_NEAR(back.y, 240, 0.01);
    }
    // Back to the window the other tests draw into.
    v.set_view_rect(Box2C(0, 0, 64, 64));
    v.set_layout_rect(Box2C(0, 0, 64, 64));
    device_->set_size(0, 0, 64, 64);
}

TEST_F(Viewport, WindowsOfWidthZeroOrOneConvertEverythingToZero) {
    for (int w : {0, 1}) {
        GLViewportC v;
        v.set_view_rect(Box2C(0, 0, 640, 480));
        v.set_layout_rect(Box2C(0, 0, 640, 480));
        v.fit_layout(w, 480);
        v.set_window_rect(0, 0, w, 480);
        EXPECT_EQ(v.pixels_per_unit_x(), 0.0);
        EXPECT_EQ(v.pixels_per_unit_y(), 0.0);
        Vec2C p = v.layout_to_pixel(Vec2C(100, 100));
        Vec2C d = v.layout_delta_to_pixel(Vec2C(100, 100));
        Vec2C l = v.pixel_delta_to_layout(Vec2C(100, 100));
        EXPECT_EQ(p.x, 0.0f);
        EXPECT_EQ(p.y, 0.0f);
        for (float value : {d.x, d.y, l.x, l.y}) EXPECT_EQ(value, 0.0f) << w;
        Box2C layout = v.get_layout_rect();
        EXPECT_TRUE(std::isfinite(layout.minimum.y) && std::isfinite(layout.maximum.y)) << w;
        // A projection over it loads nothing broken.
        v.set_perspective(Box2C(0, 0, 100, 100), 45, 1, 1, 100);
        v.apply();
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR)) << w;
    }
}

TEST_F(Viewport, ScissorOfABoxIsClippedToTheViewAndRounded) {
    GLViewportC v;
    v.set_view_rect(Box2C(0, 0, 640, 480));
    v.set_layout_rect(Box2C(-106.667f, 0, 746.667f, 480));
    v.set_window_rect(10, 20, 1280, 720);
    struct Case {
        Box2C box;
        int x, y, w, h;
    } cases[] = {
        {Box2C(100, 50, 200, 150), 10 + 310, 20 + 75, 150, 150},
        {Box2C(-500, -500, 100, 100), 10 + 160, 20 + 0, 150, 150},  // clipped at the view's corner
        {Box2C(700, 500, 900, 800), 10 + 1120, 20 + 720, 0, 0},    // entirely outside
        {Box2C(200, 150, 100, 50), 10 + 460, 20 + 225, 0, 0},      // corners swapped
    };
    for (const Case& c : cases) {
        v.set_ortho(c.box, 0, 1, 1, 0, -1, 1);
        GLViewportC::Scissor s = v.scissor();
        EXPECT_EQ(s.x, c.x);
        EXPECT_EQ(s.y, c.y);
        EXPECT_EQ(s.width, c.w);
        EXPECT_EQ(s.height, c.h);
        GLint gl[4];
        glGetIntegerv(GL_SCISSOR_BOX, gl);
        EXPECT_EQ(gl[0], c.x);
        EXPECT_EQ(gl[1], c.y);
        EXPECT_EQ(gl[2], c.w);
        EXPECT_EQ(gl[3], c.h);
        EXPECT_TRUE(glIsEnabled(GL_SCISSOR_TEST));
    }
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// The box shows the given range; the rest of the layout continues the mapping.
TEST_F(Viewport, OrthoMapsTheBoxToTheGivenRange) {
    GLViewportC v;
    v.set_view_rect(Box2C(0, 0, 640, 480));
    v.set_layout_rect(Box2C(0, 0, 640, 480));
    v.set_window_rect(0, 0, 640, 480);
    v.set_ortho(Box2C(100, 100, 250, 142), 0, 75, 21, 0, 0, 1);
    const double* b = v.projection_bounds();
    EXPECT_NEAR(b[0], -50.0, 1e-9);
    EXPECT_NEAR(b[1], 270.0, 1e-9);
    EXPECT_NEAR(b[2], -50.0, 1e-9);
    EXPECT_NEAR(b[3], 190.0, 1e-9);
    EXPECT_EQ(v.projection_kind(), GLViewportC::kOrtho);
    GLdouble m[16];
    glGetDoublev(GL_PROJECTION_MATRIX, m);
    EXPECT_NEAR(m[0], 2.0 / 320.0, 1e-9);
    EXPECT_NEAR(m[12], -(270.0 - 50.0) / 320.0, 1e-7);
    glGetDoublev(GL_MODELVIEW_MATRIX, m);
    EXPECT_EQ(m[12], 0.0);
}

// The field of view spans the box; its axis goes through the box's centre wherever the
// box lies: a point straight ahead lands on the box's centre. Pixel positions count
// from 0 to width - 1 here, so the window maps them by width / (width - 1).
TEST_F(Viewport, PerspectiveCentresOnTheBox) {
    GLViewportC v;
    v.set_view_rect(Box2C(0, 0, 640, 480));
    v.set_layout_rect(Box2C(0, 0, 640, 480));
    v.set_window_rect(0, 0, 641, 481);
    Box2C box(400, 300, 600, 450);
    v.set_perspective(box, 60, 1, 1, 100);
    EXPECT_EQ(v.projection_kind(), GLViewportC::kPerspective);
    GLdouble projection[16], identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    glGetDoublev(GL_PROJECTION_MATRIX, projection);
    GLint viewport[4] = {0, 0, 641, 481};
    GLdouble x, y, z;
    gluProject(0, 0, -10, identity, projection, viewport, &x, &y, &z);
    Vec2C centre = v.layout_to_pixel(box.center());
    EXPECT_NEAR(x, centre.x * 641.0 / 640.0, 0.01);
    EXPECT_NEAR(y, centre.y * 481.0 / 480.0, 0.01);
    // The box's width spans the field of view: tan(30 degrees) at depth 10 to each side.
    gluProject(std::tan(M_PI / 6) * 10, 0, -10, identity, projection, viewport, &x, &y, &z);
    Vec2C right = v.layout_to_pixel(Vec2C(box.maximum.x, 0));
    EXPECT_NEAR(x, right.x * 641.0 / 640.0, 0.01);
}

TEST_F(Viewport, ApplyLoadsTheLastProjectionAgain) {
    GLViewportC v;
    v.set_view_rect(Box2C(0, 0, 64, 64));
    v.set_layout_rect(Box2C(0, 0, 64, 64));
    v.set_window_rect(0, 0, 64, 64);
    v.set_pixel_ortho(Box2C(8, 8, 24, 24), -1, 1);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glDisable(GL_SCISSOR_TEST);
    v.apply();
    GLdouble m[16];
    glGetDoublev(GL_PROJECTION_MATRIX, m);
    EXPECT_NEAR(m[0], 2.0 / 64.0, 1e-12);
    GLint s[4];
    glGetIntegerv(GL_SCISSOR_BOX, s);
    EXPECT_EQ(s[0], 8);
    EXPECT_EQ(s[2], 16);
    EXPECT_TRUE(glIsEnabled(GL_SCISSOR_TEST));
    GLint mode = 0;
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    EXPECT_EQ(mode, GL_MODELVIEW);
}

// An embedded window grows the visible layout with its size, keeping the scale.
TEST_F(Viewport, GrowingKeepsScaleAndCentre) {
    GLViewportC v;
    v.set_view_rect(Box2C(0, 0, 200, 100));
    v.set_layout_rect(Box2C(0, 0, 200, 100));
    v.set_window_rect(0, 0, 200, 100);
    v.grow_layout(400, 200);
    v.set_window_rect(0, 0, 400, 200);
    expect_box(v.get_layout_rect(), -100, -50, 300, 150);
    EXPECT_NEAR(v.pixels_per_unit_x(), 1.0, 1e-9);
}
