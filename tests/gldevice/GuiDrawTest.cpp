#include <gtest/gtest.h>

#include "GLTestSupport.h"
#include "gldevice/GLGuiDrawC.h"
#include "gldevice/GLViewportC.h"
#include "platform/BitmapFont.h"
#include "platform/GLHeaders.h"

using namespace gltest;

namespace {

// Counts the pixels of a rectangle that are not black.
int lit_pixels(int x, int y, int w, int h) {
    std::vector<uint8_t> rgba(size_t(w) * size_t(h) * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x, y, w, h, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    int lit = 0;
    for (size_t i = 0; i < rgba.size(); i += 4) lit += (rgba[i] | rgba[i + 1] | rgba[i + 2]) != 0;
    return lit;
}

// A 128 x 64 window showing a 256 x 128 layout: one layout unit is half a pixel.
class GuiDraw : public testing::Test {
protected:
    void SetUp() override {
        device_ = open_windowed(128, 64, 256, 128);
        ASSERT_TRUE(device_);
        device_->activate();
        device_->clear(7, RgbaC(0, 0, 0, 1), 1, 0);
        gui_ = device_->gui_draw();
        gui_->begin_gui();
    }
    DevicePtr device_;
    GLGuiDrawC* gui_ = nullptr;
};

}  // namespace

TEST_F(GuiDraw, FillsTheViewAndDrawsMarksInLayoutUnits) {
    EXPECT_FALSE(glIsEnabled(GL_SCISSOR_TEST));
    EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));
    gui_->fill_view(RgbaC(0, 0, 1, 0));
    GLboolean mask = GL_FALSE;
    glGetBooleanv(GL_DEPTH_WRITEMASK, &mask);
    EXPECT_TRUE(mask);
    EXPECT_TRUE(near_colour(read_pixel(64, 32), 0, 0, 255));

    gui_->set_color(RgbaC(1, 0, 0, 1));
    gui_->draw_box(Vec2C(21, 21), Vec2C(101, 61));  // through the pixels 10..50 x 10..30
    EXPECT_TRUE(near_colour(read_pixel(10, 20), 255, 0, 0));
    EXPECT_TRUE(near_colour(read_pixel(30, 20), 0, 0, 255)) << "a box is an outline";
    gui_->set_color(RgbaC(0, 1, 0, 1));
    gui_->draw_line(Vec2C(140, 21), Vec2C(240, 21));
    EXPECT_TRUE(near_colour(read_pixel(100, 10), 0, 255, 0));
    gui_->set_point_size(4);
    gui_->draw_point(Vec2C(200, 100));
    EXPECT_TRUE(near_colour(read_pixel(100, 50), 0, 255, 0));
    EXPECT_TRUE(near_colour(read_pixel(101, 51), 0, 255, 0));
}

TEST_F(GuiDraw, SelectionInvertsWhatLiesBelow) {
    gui_->fill_view(RgbaC(0.2f, 0.6f, 1.0f, 1));
    gui_->draw_selection(Vec2C(21, 21), Vec2C(201, 101));
    // The stipple leaves every other pixel of the outline; one of two neighbours is
    // inverted, the other keeps the fill.
    auto a = read_pixel(40, 10), b = read_pixel(41, 10);
    bool one_inverted = near_colour(a, 204, 102, 0, 4) != near_colour(b, 204, 102, 0, 4);
    EXPECT_TRUE(one_inverted);
    EXPECT_TRUE(near_colour(read_pixel(60, 30), 51, 153, 255)) << "inside stays";
    EXPECT_FALSE(glIsEnabled(GL_LINE_STIPPLE));
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
}

TEST_F(GuiDraw, GridAndCircle) {
    gui_->set_color(RgbaC(1, 1, 1, 1));
    gui_->draw_grid(256, 128, 32);  // 7 x 3 dots, every 16 pixels
    EXPECT_EQ(lit_pixels(0, 0, 128, 64), 21);
    EXPECT_EQ(lit_pixels(15, 15, 3, 3), 1);
    device_->clear(1, RgbaC(0, 0, 0, 1), 1, 0);
    gui_->draw_grid(256, 32, 32);  // a single row: no dots
    gui_->draw_grid(256, 128, 0);  // no spacing: no dots, no endless loop
    gui_->draw_grid(256, 128, -5);
    EXPECT_EQ(lit_pixels(0, 0, 128, 64), 0);

    gui_->set_color(RgbaC(1, 1, 1, 1));
    gui_->draw_circle(Vec2C(129, 65), 40);  // centre at pixel (64, 32), radius 20 pixels
    EXPECT_TRUE(near_colour(read_pixel(64, 52), 255, 255, 255)) << "the top point (angle 0)";
    EXPECT_TRUE(near_colour(read_pixel(64, 32), 255, 255, 255)) << "the cross through the centre";
    EXPECT_EQ(read_pixel(64, 42)[0], 0) << "between the cross and the rim";
    EXPECT_EQ(lit_pixels(40, 8, 50, 50), lit_pixels(0, 0, 128, 64)) << "nothing outside the rim";
}

TEST_F(GuiDraw, TextNeedsAFontAndDrawsItsGlyphs) {
    gui_->set_color(RgbaC(1, 1, 1, 1));
    gui_->draw_text(Vec2C(8, 40), "MMMM");
    EXPECT_EQ(lit_pixels(0, 0, 128, 64), 0) << "no font: nothing";

    std::unique_ptr<platform::BitmapFont> font = platform::BitmapFont::open("Courier New", 12);
    ASSERT_TRUE(font);
    EXPECT_TRUE(font->family() == "Courier New" || font->family() == "Liberation Mono" ||
                font->family() == "DejaVu Sans Mono")
        << font->family();
    gui_->set_font(font.get());
    ASSERT_NE(gui_->font_base(), 0u);
    GLuint base = gui_->font_base();
    gui_->set_font(font.get());
    EXPECT_EQ(gui_->font_base(), base) << "the lists are made once";

    gui_->draw_text(Vec2C(8, 40), "MMMM");  // pixel (4, 20)
    int lit = lit_pixels(0, 0, 128, 64);
    EXPECT_GT(lit, 40);
    // Four characters of a 12-pixel monospace advance about 28 pixels: nothing beyond.
    EXPECT_EQ(lit_pixels(40, 0, 88, 64), 0);
    EXPECT_GT(lit_pixels(4, 18, 30, 12), 0);
    // Byte 255 has no glyph and draws nothing of anything else.
    device_->clear(1, RgbaC(0, 0, 0, 1), 1, 0);
    gui_->draw_text(Vec2C(8, 40), "\xff");
    EXPECT_EQ(lit_pixels(0, 0, 128, 64), 0);
}
