#include <gtest/gtest.h>

#include "GLTestSupport.h"
#include "gldevice/GLViewportC.h"
#include "platform/DisplayMode.h"
#include "platform/GLHeaders.h"
#include "platform/GLWindow.h"

using namespace gltest;
using platform::DisplayMode;

namespace {

const char* const kNoMode = "Could not find proper display settigs for fullscreen display.";
const char* const kRefused = "Cannot change to requested fullscreen display mode.";

// The largest 32-bit mode the display really offers.
DisplayMode largest_mode() {
    DisplayMode best;
    for (const DisplayMode& m : platform::display_modes())
        if (m.bits_per_pixel == 32 && m.width * m.height >= best.width * best.height) best = m;
    return best;
}

class Fullscreen : public testing::Test {
protected:
    void TearDown() override { platform::set_display_modes_override(std::nullopt); }
};

}  // namespace

TEST(DisplayModeChoice, FirstModeWithTheBitsAndAtLeastTheSize) {
    std::vector<DisplayMode> modes = {
        {640, 480, 16, 60}, {640, 480, 32, 60}, {800, 600, 32, 60}, {1024, 768, 32, 60}, {1600, 1200, 16, 60},
    };
    struct Case {
        int w, h, bits, index;
    } cases[] = {
        {640, 480, 32, 1}, {640, 480, 16, 0}, {641, 480, 32, 2}, {800, 601, 32, 3},
        {1024, 768, 32, 3}, {1280, 1024, 32, -1}, {1280, 1024, 16, 4}, {640, 480, 24, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GLDeviceC::choose_display_mode(modes, c.w, c.h, c.bits), c.index) << c.w << "x" << c.h << "@" << c.bits;
    EXPECT_EQ(GLDeviceC::choose_display_mode({}, 1, 1, 32), -1);
}

// 640 x 480 at the desktop's depth on the display's real modes: the display takes the
// first that fits, the viewport first learns the mode's size, then the requested size,
// then (with the size message of the full-screen window) the real client area.
TEST_F(Fullscreen, SwitchesToTheChosenModeAndRestoresTheDesktop) {
    DisplayMode desktop = platform::desktop_mode();
    std::vector<DisplayMode> modes = platform::display_modes();
    int index = GLDeviceC::choose_display_mode(modes, 640, 480, desktop.bits_per_pixel);
    ASSERT_GE(index, 0) << "the display offers no mode of at least 640 x 480";
    DisplayMode chosen = modes[size_t(index)];

    Capture capture;
    DevicePtr device(new GLDeviceC());
    device->viewport()->set_layout_rect(Box2C(0, 0, 640, 480));
    device->viewport()->set_view_rect(Box2C(0, 0, 640, 480));
    ASSERT_TRUE(device->init(nullptr, nullptr, 123, GraphicsDeviceC::kModeFullscreen, 640, 480, 0, nullptr));
    EXPECT_TRUE(capture.boxes.empty());
    EXPECT_TRUE(device->display_mode_changed());
    EXPECT_TRUE(device->get_window()->is_fullscreen());
    EXPECT_EQ(platform::current_mode().width, chosen.width);
    EXPECT_EQ(platform::current_mode().height, chosen.height);
    EXPECT_EQ(device->viewport()->get_width(), 640);
    dispatch_all(*device);
    EXPECT_EQ(device->viewport()->get_width(), chosen.width);
    EXPECT_EQ(device->viewport()->get_height(), chosen.height);

    // A frame presented after the change: drivers may take the new size only then.
    device->activate();
    device->flush();
    device->activate();
    device->clear(1, RgbaC(0, 1, 0, 1), 1, 0);
    EXPECT_TRUE(near_colour(read_pixel(chosen.width - 1, chosen.height - 1), 0, 255, 0));

    ASSERT_TRUE(device->set_windowed());
    EXPECT_FALSE(device->display_mode_changed());
    EXPECT_FALSE(device->get_window()->is_fullscreen());
    EXPECT_EQ(device->get_mode(), GraphicsDeviceC::kModeWindowed);
    EXPECT_EQ(platform::current_mode().width, desktop.width);

    ASSERT_TRUE(device->set_fullscreen(640, 480, 0));
    EXPECT_TRUE(device->get_window()->is_fullscreen());
    EXPECT_EQ(device->get_mode(), GraphicsDeviceC::kModeFullscreen);
    device.reset();  // destroying the window restores the desktop
    EXPECT_EQ(platform::current_mode().width, desktop.width);
    EXPECT_EQ(platform::current_mode().height, desktop.height);
}

TEST_F(Fullscreen, NoModeFitsOrTheDisplayRefusesItShowsTheBoxAndOpensNothing) {
    DisplayMode largest = largest_mode();
    ASSERT_GT(largest.width, 0);
    struct Case {
        const char* name;
        std::optional<std::vector<DisplayMode>> modes;
        int w, h, bits;
        const char* text;
        DisplayMode offered;  // the largest mode the display reports
    } cases[] = {
        {"larger than any real mode", std::nullopt, largest.width + 1, largest.height, 32, kNoMode, largest},
        {"no mode of that depth", std::nullopt, 320, 200, 8, kNoMode, largest},
        {"reported but not offered", std::vector<DisplayMode>{{largest.width + 16, largest.height + 16, 32, 0}},
         largest.width, largest.height, 32, kRefused, {largest.width + 16, largest.height + 16, 32, 0}},
    };
    int windows = GLDeviceC::window_count();
    for (const Case& c : cases) {
        platform::set_display_modes_override(c.modes);
        Capture capture;
        DevicePtr device(new GLDeviceC());
        testing::internal::CaptureStderr();
        EXPECT_FALSE(device->init(nullptr, nullptr, 123, GraphicsDeviceC::kModeFullscreen, c.w, c.h, c.bits, nullptr))
            << c.name;
        // The box's text stays; a line on stderr names the mode asked for and the
        // largest there is.
        const std::string said = testing::internal::GetCapturedStderr();
        const std::string asked = "full screen at " + std::to_string(c.w) + "x" + std::to_string(c.h) + ", " +
                                  std::to_string(c.bits) + " bits per pixel: " +
                                  (c.text == kNoMode ? "no display mode fits it" : "the display refused it") +
                                  "; the largest mode the display offers is " + std::to_string(c.offered.width) +
                                  "x" + std::to_string(c.offered.height) + " at 32 bits per pixel\n";
        EXPECT_NE(said.find(asked), std::string::npos) << c.name << ": " << said;
        ASSERT_EQ(capture.boxes.size(), 1u) << c.name;
        EXPECT_EQ(capture.boxes[0].caption, "Error!");
        EXPECT_EQ(capture.boxes[0].text, c.text);
        EXPECT_EQ(device->get_window(), nullptr) << c.name;
        EXPECT_EQ(GLDeviceC::window_count(), windows) << c.name;
        EXPECT_FALSE(device->display_mode_changed());

        // The same from an open window: it stays as it is.
        device = open_windowed(64, 48);
        ASSERT_TRUE(device);
        EXPECT_FALSE(device->set_fullscreen(c.w, c.h, c.bits)) << c.name;
        EXPECT_EQ(capture.boxes.size(), 2u);
        EXPECT_FALSE(device->get_window()->is_fullscreen());
        EXPECT_EQ(device->get_mode(), GraphicsDeviceC::kModeWindowed);
    }
}
