#include <gtest/gtest.h>

#include <vector>

#include "GLTestSupport.h"
#include "gldevice/GLViewportC.h"
#include "gldevice/OpenGLBufferC.h"
#include "platform/GLHeaders.h"

using namespace gltest;

namespace {

// Both ways the image reaches the device: the surface's own image bound as the
// texture, and a copy into a texture of the buffer's at flush.
class OffscreenPaths : public testing::TestWithParam<bool> {
protected:
    void SetUp() override { OpenGLBufferC::allow_render_to_texture(GetParam()); }
    void TearDown() override { OpenGLBufferC::allow_render_to_texture(true); }
};

// A frame into the buffer as an effect draws it: the left half red, the right half
// blue (the buffer's viewport set to pixels).
void draw_halves(GLDeviceC& device, OpenGLBufferC& buffer) {
    device.set_render_target(&buffer);
    device.begin_draw();
    device.clear(15, RgbaC(1, 0, 0, 1), 1.0f, 0);
    GraphicsViewportC* v = static_cast<GraphicsViewportC*>(device.query_interface(family::kViewport));
    v->set_pixel_ortho(Box2C(0, 0, 1e6f, 1e6f), -1, 1);
    glColor3f(0, 0, 1);
    glRectf(float(v->get_width()) / 2, 0, float(v->get_width()), float(v->get_height()));
    device.end_draw();
    device.flush();
    device.set_render_target(nullptr);
}

}  // namespace

TEST_P(OffscreenPaths, RenderedImageIsDrawnAsTextureInTheWindow) {
    Capture capture;
    DevicePtr device = open_windowed(64, 64);
    ASSERT_TRUE(device);
    BufferPtr buffer(device->create_buffer());
    ASSERT_TRUE(buffer->init(1, 32, 16));
    EXPECT_TRUE(buffer->ready());
    EXPECT_TRUE(capture.has_line("Created a 32 x 16 pbuffer\n"));
    EXPECT_EQ(buffer->uses_render_to_texture(), GetParam());
    EXPECT_EQ(buffer->viewport()->get_width(), 32);
    EXPECT_EQ(buffer->viewport()->get_height(), 16);
    buffer->viewport()->set_view_rect(Box2C(0, 0, 32, 16));
    buffer->viewport()->set_layout_rect(Box2C(0, 0, 32, 16));

    // Twice, so that the second frame replaces the first.
    for (int frame = 0; frame < 2; ++frame) {
        draw_halves(*device, *buffer);
        buffer->flush();
        device->activate();
        device->clear(1, RgbaC(0, 1, 0, 1), 1, 0);
        bool bound = buffer->bind_texture(device.get(), GraphicsBufferC::kBindClamp);
        EXPECT_EQ(bound, GetParam()) << "render-to-texture binds the image once per activation";
        draw_textured_quad();
        EXPECT_TRUE(near_colour(read_pixel(8, 32), 255, 0, 0)) << "frame " << frame;
        EXPECT_TRUE(near_colour(read_pixel(56, 32), 0, 0, 255)) << "frame " << frame;
        GLint wrap = 0;
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &wrap);
        EXPECT_EQ(wrap, GL_CLAMP_TO_EDGE);
    }
    EXPECT_FALSE(buffer->bind_texture(device.get(), 0)) << "bound already";
    GLint wrap = 0;
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, &wrap);
    EXPECT_EQ(wrap, GL_REPEAT);
}

TEST_P(OffscreenPaths, ReadPixelsOfEveryKind) {
    DevicePtr device = open_windowed(32, 32);
    ASSERT_TRUE(device);
    BufferPtr buffer(device->create_buffer());
    ASSERT_TRUE(buffer->init(1, 4, 2));
    device->set_render_target(buffer.get());
    device->clear(7, RgbaC(0.0f, 0.5f, 1.0f, 0.25f), 0.75f, 9);
    device->flush();
    // Back in the window, whose own contents must not be what is read.
    device->set_render_target(nullptr);
    device->clear(7, RgbaC(1, 1, 1, 1), 0.0f, 0);

    std::vector<uint8_t> rgb(4 * 2 * 3, 0), rgba(4 * 2 * 4, 0), alpha(4 * 2, 0), stencil(4 * 2, 0);
    std::vector<float> depth(4 * 2, 0.0f);
    buffer->read_pixels(GraphicsBufferC::kPixelsRgb, rgb.data());
    buffer->read_pixels(GraphicsBufferC::kPixelsRgba, rgba.data());
    buffer->read_pixels(GraphicsBufferC::kPixelsAlpha, alpha.data());
    buffer->read_pixels(GraphicsBufferC::kPixelsDepth, depth.data());
    buffer->read_pixels(GraphicsBufferC::kPixelsStencil, stencil.data());
    EXPECT_NEAR(rgb[21], 0, 1);
    EXPECT_NEAR(rgb[22], 128, 1);
    EXPECT_NEAR(rgb[23], 255, 1);
    EXPECT_NEAR(rgba[31], 64, 1);
    EXPECT_NEAR(alpha[7], 64, 1);
    EXPECT_NEAR(depth[7], 0.75f, 1e-4);
    EXPECT_EQ(stencil[7], 9);

    std::vector<uint8_t> untouched(16, 0xAB);
    buffer->read_pixels(6, untouched.data());
    EXPECT_EQ(untouched, std::vector<uint8_t>(16, 0xAB)) << "an unknown kind reads nothing";
}

INSTANTIATE_TEST_SUITE_P(GLBuffer, OffscreenPaths, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& i) { return i.param ? "RenderToTexture" : "Copy"; });

TEST(GLBuffer, RenderTargetOwnsTheViewportWhileSetAndIsReturnedWhenReplaced) {
    DevicePtr device = open_windowed(32, 32);
    ASSERT_TRUE(device);
    BufferPtr buffer(device->create_buffer());
    ASSERT_TRUE(buffer->init(1, 8, 8));
    EXPECT_EQ(device->set_render_target(buffer.get()), nullptr);
    EXPECT_EQ(device->query_interface(family::kViewport), buffer->viewport());
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[2], 8) << "the buffer's activation sets its own viewport";
    EXPECT_EQ(device->set_render_target(nullptr), buffer.get());
    EXPECT_EQ(device->query_interface(family::kViewport), device->viewport());
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[2], 32);

    // A buffer released while it is the render target stops being it.
    device->set_render_target(buffer.get());
    buffer.reset();
    EXPECT_EQ(device->get_render_target(), nullptr);
}

TEST(GLBuffer, BindingForAnotherDeviceClassBindsNothing) {
    DevicePtr device = open_windowed(16, 16);
    ASSERT_TRUE(device);
    BufferPtr buffer(device->create_buffer());
    ASSERT_TRUE(buffer->init(1, 8, 8));
    device->activate();
    glBindTexture(GL_TEXTURE_2D, 0);
    GLViewportC other;  // any object of another class
    EXPECT_TRUE(buffer->bind_texture(&other, 0));
    GLint bound = -1;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(bound, 0);

    BufferPtr no_texture(device->create_buffer());
    EXPECT_FALSE(no_texture->bind_texture(device.get(), 0)) << "never initialised";
}

TEST(GLBuffer, FailedInitLeavesItNotReadyWithTheDebuggerLine) {
    DevicePtr device = open_windowed(16, 16);
    ASSERT_TRUE(device);
    struct Case {
        int width, height;
        const char* line;
    } cases[] = {
        {0, 16, "pbuffer creation error:  wglCreatePbufferARB() failed (1281)\n"},
        {1 << 20, 4, "pbuffer creation error:  wglCreatePbufferARB() failed (1281)\n"},
    };
    for (const Case& c : cases) {
        Capture capture;
        BufferPtr buffer(device->create_buffer());
        EXPECT_FALSE(buffer->init(1, c.width, c.height));
        EXPECT_FALSE(buffer->ready());
        EXPECT_TRUE(capture.has_line(c.line)) << c.width;
        // Nothing to do for a buffer without a surface, and nothing breaks.
        std::vector<uint8_t> pixels(4, 0x5A);
        buffer->activate();
        buffer->flush();
        buffer->read_pixels(GraphicsBufferC::kPixelsRgba, pixels.data());
        EXPECT_EQ(pixels, std::vector<uint8_t>(4, 0x5A));
    }

    Capture capture;
    GLDeviceC closed;  // never opened: no window to draw through
    BufferPtr orphan(closed.create_buffer());
    EXPECT_FALSE(orphan->init(1, 8, 8));
    EXPECT_TRUE(capture.has_line("pbuffer creation error:  Couldn't find a suitable pixel format.\n"));
}

// The device opens a new window (the surface's window is gone): the next activation
// makes the surface again and drawing goes on.
TEST(GLBuffer, LostSurfaceIsMadeAgainOnActivation) {
    DevicePtr device = open_windowed(32, 32);
    ASSERT_TRUE(device);
    BufferPtr buffer(device->create_buffer());
    ASSERT_TRUE(buffer->init(1, 16, 16));
    device->destroy_window();
    ASSERT_TRUE(device->init(nullptr, nullptr, 123, 2, 32, 32, 0, nullptr));

    Capture capture;
    device->set_render_target(buffer.get());
    EXPECT_TRUE(capture.has_line("Created a 16 x 16 pbuffer\n"));
    EXPECT_TRUE(buffer->ready());
    device->clear(1, RgbaC(1, 1, 0, 1), 1, 0);
    device->flush();
    device->set_render_target(nullptr);
    std::vector<uint8_t> rgb(16 * 16 * 3);
    buffer->read_pixels(GraphicsBufferC::kPixelsRgb, rgb.data());
    EXPECT_EQ(rgb[0], 255);
    EXPECT_EQ(rgb[1], 255);
    EXPECT_EQ(rgb[2], 0);
}
