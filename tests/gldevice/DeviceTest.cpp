#include <gtest/gtest.h>

#include <cstdlib>

#include "GLTestSupport.h"
#include "gldevice/GLDeviceDescC.h"
#include "gldevice/GLGuiDrawC.h"
#include "gldevice/GLViewportC.h"
#include "platform/EventInjection.h"
#include "platform/GLHeaders.h"
#include "platform/GLWindow.h"
#include "ui/DriverInfoDialog.h"

using namespace gltest;

TEST(GLDevice, ClearsWhatTheFlagsNameWithTheScissorTestOffAndPresents) {
    int windows = GLDeviceC::window_count();
    Capture capture;
    DevicePtr device = open_windowed(64, 48);
    ASSERT_TRUE(device);
    EXPECT_TRUE(capture.has_line("Device Create\n"));
    EXPECT_EQ(GLDeviceC::window_count(), windows + 1);
    EXPECT_EQ(device->get_mode(), GraphicsDeviceC::kModeWindowed);

    device->activate();
    glScissor(0, 0, 2, 2);
    glEnable(GL_SCISSOR_TEST);
    device->clear(7, RgbaC(0.25f, 0.5f, 0.75f, 1.0f), 0.25f, 5);
    EXPECT_TRUE(glIsEnabled(GL_SCISSOR_TEST)) << "the scissor test comes back on";
    EXPECT_TRUE(near_colour(read_pixel(40, 30), 64, 128, 191)) << "the whole window, not the scissor box";
    float depth = 0;
    uint8_t stencil = 0;
    glReadPixels(40, 30, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth);
    glReadPixels(40, 30, 1, 1, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, &stencil);
    EXPECT_NEAR(depth, 0.25f, 1e-4);
    EXPECT_EQ(stencil, 5);

    // Colour only: depth and stencil keep their values.
    glDisable(GL_SCISSOR_TEST);
    device->clear(GraphicsDeviceC::kClearColour, RgbaC(1, 0, 0, 1), 1.0f, 0);
    EXPECT_FALSE(glIsEnabled(GL_SCISSOR_TEST));
    EXPECT_TRUE(near_colour(read_pixel(1, 1), 255, 0, 0));
    glReadPixels(40, 30, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth);
    glReadPixels(40, 30, 1, 1, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, &stencil);
    EXPECT_NEAR(depth, 0.25f, 1e-4);
    EXPECT_EQ(stencil, 5);
    device->flush();

    device.reset();
    EXPECT_TRUE(capture.has_line("Device Destroy\n"));
    EXPECT_EQ(GLDeviceC::window_count(), windows);
}

TEST(GLDevice, PushAndPopStateRestoreAttributesAndBothMatrices) {
    DevicePtr device = open_windowed(32, 32);
    ASSERT_TRUE(device);
    device->activate();
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, 10, 0, 10, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glTranslatef(3, 4, 0);
    glDisable(GL_BLEND);
    glDepthMask(GL_FALSE);

    device->push_state();
    GLboolean mask = GL_FALSE;
    glGetBooleanv(GL_DEPTH_WRITEMASK, &mask);
    EXPECT_TRUE(mask) << "depth writes on while drawing";
    GLint matrix_mode = 0;
    glGetIntegerv(GL_MATRIX_MODE, &matrix_mode);
    EXPECT_EQ(matrix_mode, GL_MODELVIEW);
    glEnable(GL_BLEND);
    glLoadIdentity();
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    device->pop_state();

    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    GLdouble projection[16], modelview[16];
    glGetDoublev(GL_PROJECTION_MATRIX, projection);
    glGetDoublev(GL_MODELVIEW_MATRIX, modelview);
    EXPECT_NEAR(projection[0], 0.2, 1e-7);
    EXPECT_NEAR(modelview[12], 3.0, 1e-7);
    EXPECT_NEAR(modelview[13], 4.0, 1e-7);
    glGetIntegerv(GL_MATRIX_MODE, &matrix_mode);
    EXPECT_EQ(matrix_mode, GL_MODELVIEW);
}

// A texture made through one device is drawn by another; it survives the first
// device, and a device opened afterwards still shares it.
TEST(GLDevice, DevicesShareTexturesAndListsThroughTheMainSharedContext) {
    int windows = GLDeviceC::window_count();
    DevicePtr first = open_windowed(32, 32);
    DevicePtr second = open_windowed(32, 32);
    ASSERT_TRUE(first && second);

    first->activate();
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    const uint8_t green[4] = {0, 255, 0, 255};
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, green);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    GLuint list = glGenLists(1);
    glNewList(list, GL_COMPILE);
    glColor3f(0, 0, 1);
    glRectf(-1, -1, 1, 1);
    glEndList();
    glFinish();

    auto draws_shared_objects = [&](GLDeviceC& d) {
        d.activate();
        d.clear(1, RgbaC(0, 0, 0, 1), 1, 0);
        glBindTexture(GL_TEXTURE_2D, texture);
        draw_textured_quad();
        bool textured = near_colour(read_pixel(16, 16), 0, 255, 0);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glCallList(list);
        bool listed = near_colour(read_pixel(16, 16), 0, 0, 255);
        return textured && listed;
    };
    EXPECT_TRUE(draws_shared_objects(*second));
    first.reset();
    EXPECT_EQ(GLDeviceC::window_count(), windows + 1);
    EXPECT_TRUE(draws_shared_objects(*second)) << "the first device's release keeps the shared objects";
    DevicePtr third = open_windowed(32, 32);
    ASSERT_TRUE(third);
    EXPECT_TRUE(draws_shared_objects(*third));
    glDeleteTextures(1, &texture);
    glDeleteLists(list, 1);
}

// Esc, the close box and a request to quit all end in the stop message that whoever
// dispatches sees; the window stays until the device is released.
TEST(GLDevice, EscCloseAndQuitPostTheStopMessageAndTheWindowStays) {
    struct Case {
        const char* name;
        void (*inject)(platform::GLWindow&);
    } cases[] = {
        {"Esc", [](platform::GLWindow& w) { platform::inject_key_press(w, 27); }},
        {"close box", [](platform::GLWindow& w) { platform::inject_close_request(w); }},
        {"quit", [](platform::GLWindow&) { platform::inject_quit_request(); }},
    };
    DevicePtr device = open_windowed(32, 32);
    ASSERT_TRUE(device);
    dispatch_all(*device);
    for (const Case& c : cases) {
        int windows = GLDeviceC::window_count();
        c.inject(*device->get_window());
        EXPECT_TRUE(dispatch_all(*device)) << c.name;
        ASSERT_NE(device->get_window(), nullptr) << c.name;
        EXPECT_EQ(GLDeviceC::window_count(), windows) << c.name;
    }
    platform::inject_key_press(*device->get_window(), 'a');
    EXPECT_FALSE(dispatch_all(*device)) << "other keys do not stop";
    device.reset();
}

TEST(GLDevice, MessagesOfOneDeviceWaitForItsOwnDispatch) {
    DevicePtr a = open_windowed(16, 16);
    DevicePtr b = open_windowed(16, 16);
    ASSERT_TRUE(a && b);
    dispatch_all(*a);
    dispatch_all(*b);
    platform::inject_key_press(*a->get_window(), 27);
    EXPECT_FALSE(dispatch_all(*b));
    EXPECT_TRUE(dispatch_all(*a));
}

TEST(GLDevice, SizeMessageRefitsTheLayout) {
    DevicePtr device = open_windowed(64, 48, 640, 480);
    ASSERT_TRUE(device);
    dispatch_all(*device);
    device->get_window()->post({platform::WindowMessageKind::kSize, 0, 1280, 720});
    dispatch_all(*device);
    GLViewportC* v = device->viewport();
    EXPECT_EQ(v->get_width(), 1280);
    EXPECT_EQ(v->get_height(), 720);
    EXPECT_NEAR(v->get_layout_rect().minimum.x, -106.6667f, 1e-3);
    EXPECT_NEAR(v->get_layout_rect().maximum.x, 746.6667f, 1e-3);
}

TEST(GLDevice, InterfacesAndDescriptorIdentifyThemselves) {
    GLDeviceDescC& desc = GLDeviceDescC::instance();
    EXPECT_STREQ(desc.get_name(), "OpenGL Device Driver");
    EXPECT_STREQ(desc.description(), "OpenGL Device Driver");
    EXPECT_EQ(desc.class_kind(), 3);
    EXPECT_EQ(desc.class_ident(), ClassIdentC(0, 0x2710));
    EXPECT_EQ(desc.family_ident(), FamilyIdentC(0, 0x3000001));
    EXPECT_EQ(desc.extension_count(), 0);
    EXPECT_EQ(desc.extension_at(0), nullptr);
    EXPECT_EQ(desc.needed_driver_count(), 0);
    EXPECT_EQ(desc.needed_driver_at(0), nullptr);

    DevicePtr device(static_cast<GLDeviceC*>(desc.create()));
    EXPECT_EQ(device->class_ident(), ClassIdentC(0, 0x2710));
    EXPECT_TRUE(device->is_available());
    EXPECT_EQ(device->get_window(), nullptr);
    DeviceIfaceC* viewport = device->query_interface(FamilyIdentC(0, 0x3000002));
    DeviceIfaceC* gui = device->query_interface(FamilyIdentC(0, 0x3000003));
    ASSERT_TRUE(viewport && gui);
    EXPECT_STREQ(viewport->get_name(), "OpenGL Viewport");
    EXPECT_EQ(viewport->class_ident(), ClassIdentC(0, 0x2711));
    EXPECT_STREQ(gui->get_name(), "OpenGL GUIDI");
    EXPECT_EQ(gui->class_ident(), ClassIdentC(0, 0x2712));
    EXPECT_EQ(device->query_interface(FamilyIdentC(0, 0x3000004)), nullptr);
    EXPECT_EQ(device->query_interface(FamilyIdentC(0, 0x1000000)), nullptr);
    EXPECT_EQ(device->save(nullptr), 0);
    EXPECT_EQ(device->load(nullptr), 0);

    BufferPtr buffer(device->create_buffer());
    EXPECT_STREQ(buffer->get_name(), "OpenGLBuffer");
    EXPECT_EQ(buffer->class_ident(), ClassIdentC(0, 0x2713));
    EXPECT_EQ(buffer->family_ident(), FamilyIdentC(0, 0x3000004));
    EXPECT_FALSE(buffer->is_available());
    EXPECT_EQ(buffer->query_interface(FamilyIdentC(0, 0x3000002)), buffer->viewport());
    EXPECT_EQ(buffer->query_interface(FamilyIdentC(0, 0x3000003)), nullptr);

    // The device releases first: the buffer no longer refers to it.
    device.reset();
    EXPECT_FALSE(buffer->init(1, 8, 8));
}

TEST(GLDevice, InfoDialogShowsVendorRendererVersionAndOneExtensionPerLine) {
    DevicePtr device = open_windowed(16, 16);
    ASSERT_TRUE(device);
    device->activate();
    std::string vendor = reinterpret_cast<const char*>(glGetString(GL_VENDOR));
    std::string renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    std::string version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    std::string shown;
    ui::set_driver_info_answerer([&](const std::string& text) {
        shown = text;
        return true;
    });
    EXPECT_TRUE(device->show_info_dialog());
    ui::set_driver_info_answerer([](const std::string&) { return false; });
    EXPECT_FALSE(device->show_info_dialog());
    ui::set_driver_info_answerer(nullptr);

    std::string head = "VENDOR:\r\n" + vendor + "\r\n\r\nRENDERER:\r\n" + renderer + "\r\n\r\nVERSION:\r\n" + version +
                       "\r\n\r\nEXTENSIONS:\r\n";
    ASSERT_EQ(shown.substr(0, head.size()), head);
    std::string extensions = shown.substr(head.size());
    EXPECT_EQ(extensions.find(' '), std::string::npos);
    EXPECT_NE(extensions.find("GL_ARB_multitexture\r\n"), std::string::npos);
}

TEST(GLDevice, UnknownModeOrEmbeddedWithoutParentOpensNothing) {
    int windows = GLDeviceC::window_count();
    for (int mode : {0, 1, 4, 7}) {
        DevicePtr device(new GLDeviceC());
        EXPECT_FALSE(device->init(nullptr, nullptr, 123, mode, 32, 32, 0, nullptr)) << mode;
        EXPECT_EQ(device->get_window(), nullptr) << mode;
    }
    EXPECT_EQ(GLDeviceC::window_count(), windows);
}

// Without a display the device says so instead of crashing. Runs in a fresh process,
// before anything has opened the window system.
TEST(GLDeviceDeathTest, WithoutADisplayInitFailsWithAClearMessage) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            unsetenv("DISPLAY");
            unsetenv("WAYLAND_DISPLAY");
            unsetenv("SDL_VIDEODRIVER");
            GLDeviceC device;
            std::exit(device.init(nullptr, nullptr, 123, 2, 64, 64, 0, nullptr) ? 1 : 0);
        },
        testing::ExitedWithCode(0), "Cannot open a window for OpenGL: no display");
}
