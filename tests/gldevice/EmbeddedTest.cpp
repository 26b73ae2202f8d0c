#include <gtest/gtest.h>

#include "GLTestSupport.h"
#include "gldevice/GLViewportC.h"
#include "platform/DisplayMode.h"
#include "platform/EventInjection.h"
#include "platform/GLWindow.h"

using namespace gltest;

namespace {

// A window of another program's kind to embed the device in.
class Embedded : public testing::Test {
protected:
    void SetUp() override {
        parent_ = platform::GLWindow::create({platform::WindowStyle::kOverlapped, "parent", 0, 0, 200, 100, nullptr});
        ASSERT_TRUE(parent_);
        parent_->show();
        handle_ = parent_->native_handle();
        if (!handle_) GTEST_SKIP() << "this window system cannot embed windows";
    }
    DevicePtr open(int mode) {
        DevicePtr device(new GLDeviceC());
        device->viewport()->set_layout_rect(Box2C(0, 0, 200, 100));
        device->viewport()->set_view_rect(Box2C(0, 0, 200, 100));
        if (!device->init(nullptr, handle_, 123, mode, 0, 0, 0, nullptr)) return nullptr;
        return device;
    }
    std::unique_ptr<platform::GLWindow> parent_;
    void* handle_ = nullptr;
};

}  // namespace

// Mode 1 leaves sizing to the parent: set_size moves the window, and a larger window
// shows more of the layout at the same scale. It draws like any other, and close
// requests are the parent's business.
TEST_F(Embedded, ChildWindowSizedByItsParentShowsMoreLayoutWhenGrown) {
    DevicePtr device = open(GraphicsDeviceC::kModeEmbedded);
    ASSERT_TRUE(device);
    EXPECT_EQ(device->get_window()->native_parent(), handle_);
    device->set_size(0, 0, 100, 50);
    device->set_size(0, 0, 200, 100);
    int w = 0, h = 0;
    device->get_window()->client_size(w, h);
    EXPECT_EQ(w, 200);
    EXPECT_EQ(h, 100);
    Box2C layout = device->viewport()->get_layout_rect();
    EXPECT_NEAR(layout.minimum.x, -100, 1e-3);
    EXPECT_NEAR(layout.maximum.x, 300, 1e-3);
    EXPECT_NEAR(layout.minimum.y, -50, 1e-3);
    EXPECT_NEAR(layout.maximum.y, 150, 1e-3);
    EXPECT_NEAR(device->viewport()->pixels_per_unit_x(), 0.5, 1e-6) << "the scale of the first size";

    device->activate();
    device->flush();  // drivers may take the new size with the next frame
    device->activate();
    device->clear(1, RgbaC(1, 0, 1, 1), 1, 0);
    EXPECT_TRUE(near_colour(read_pixel(199, 99), 255, 0, 255));

    dispatch_all(*device);
    platform::inject_close_request(*device->get_window());
    EXPECT_FALSE(dispatch_all(*device));
}

// An embedded device goes full screen and back into its parent, over the parent's
// client area, with the layout it had.
TEST_F(Embedded, FullScreenAndBackIntoTheParent) {
    DevicePtr device = open(GraphicsDeviceC::kModeEmbeddedOwn);
    ASSERT_TRUE(device);
    device->set_size(0, 0, 120, 60);
    Box2C layout = device->viewport()->get_layout_rect();
    platform::DisplayMode desktop = platform::desktop_mode();

    ASSERT_TRUE(device->set_fullscreen(desktop.width, desktop.height, 0));
    EXPECT_EQ(device->get_mode(), GraphicsDeviceC::kModeFullscreen);
    EXPECT_EQ(device->get_window()->native_parent(), nullptr);
    EXPECT_TRUE(device->get_window()->is_fullscreen());
    EXPECT_EQ(device->viewport()->get_width(), desktop.width);

    ASSERT_TRUE(device->set_windowed());
    EXPECT_EQ(device->get_mode(), GraphicsDeviceC::kModeEmbeddedOwn);
    EXPECT_EQ(device->get_window()->native_parent(), handle_);
    EXPECT_FALSE(device->get_window()->is_fullscreen());
    EXPECT_EQ(device->viewport()->get_width(), 200);
    EXPECT_EQ(device->viewport()->get_height(), 100);
    Box2C now = device->viewport()->get_layout_rect();
    EXPECT_NEAR(now.minimum.y, layout.minimum.y, 1e-3) << "the same view fitted into the parent";
    EXPECT_NEAR(now.maximum.y, layout.maximum.y, 1e-3);
    device.reset();
}
