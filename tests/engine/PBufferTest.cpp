#include <gtest/gtest.h>

#include <string>

#include "../gldevice/GLTestSupport.h"
#include "engine/PBuffer.h"
#include "platform/GLContext.h"
#include "platform/GLHeaders.h"
#include "support/RuntimeException.h"

using namespace gltest;
using vexcode::PBuffer;

namespace {

std::string create_error(PBuffer& p, int w, int h) {
    try {
        p.create(w, h);
    } catch (const vexcode::RuntimeException& e) {
        return e.message();
    }
    return "";
}

}  // namespace

TEST(Extensions, NamesMatchOnlyAsWholeWords) {
    struct Case {
        const char* list;
        const char* name;
        bool present;
    };
    const Case cases[] = {
        {"GL_ARB_multitexture GL_EXT_x", "GL_ARB_multitexture", true},
        {"GL_EXT_x GL_ARB_multitexture", "GL_ARB_multitexture", true},
        {"GL_EXT_x GL_ARB_multitexture GL_EXT_y", "GL_ARB_multitexture", true},
        {"GL_ARB_multitextureX GL_EXT_x", "GL_ARB_multitexture", false},
        {"XGL_ARB_multitexture", "GL_ARB_multitexture", false},
        {"GL_ARB_multitexture_more GL_ARB_multitexture", "GL_ARB_multitexture", true},
        {"", "GL_ARB_multitexture", false},
        {nullptr, "GL_ARB_multitexture", false},
        {"GL_EXT_x", "", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(vexcode::extensionInList(c.list, c.name), c.present) << (c.list ? c.list : "(null)") << " / " << c.name;
}

// Before the extensions are loaded every flag is off: the render-texture one is named
// first. Runs before the tests that load them.
TEST(PBufferTest, CreateWithoutTheExtensionsNamesRenderTextureFirst) {
    DevicePtr device = open_windowed(32, 32);
    ASSERT_TRUE(device);
    PBuffer p;
    EXPECT_EQ(create_error(p, 16, 16), "OpenGL extension WGL_ARB_render_texture missing.");
    EXPECT_FALSE(p.isCreated());
}

TEST(PBufferTest, ExtensionsOfTheCurrentContext) {
    DevicePtr device = open_windowed(32, 32);
    ASSERT_TRUE(device);
    device->activate();
    vexcode::loadExtensions();
    EXPECT_TRUE(vexcode::glExtensions().multitexture);
    EXPECT_TRUE(vexcode::glExtensions().texture_env_combine);
    EXPECT_TRUE(vexcode::glExtensions().texture_env_dot3);
    EXPECT_TRUE(vexcode::pbuffersAvailable());
    EXPECT_NE(vexcode::glExtensions().glActiveTextureARB, nullptr);
    for (const char* name : {"WGL_ARB_pbuffer", "WGL_ARB_render_texture", "WGL_ARB_pixel_format", "GL_ARB_multitexture"})
        EXPECT_TRUE(vexcode::extensionPresent(name)) << name;
    for (const char* name : {"", "WGL_ARB_pbuffer ", "GL_ARB_multitexture GL_ARB_imaging", "WGL_ARB", "GL_ARB"})
        EXPECT_FALSE(vexcode::extensionPresent(name)) << name;
}

// The p-buffer is drawn into with its own context and then shows as a texture in the
// window's; its size is what was granted.
TEST(PBufferTest, RendersIntoATextureTheWindowDraws) {
    DevicePtr device = open_windowed(64, 64);
    ASSERT_TRUE(device);
    device->activate();
    vexcode::loadExtensions();
    PBuffer p;
    ASSERT_EQ(create_error(p, 40, 24), "");
    ASSERT_TRUE(p.isCreated());
    EXPECT_EQ(p.getWidth(), 40);
    EXPECT_EQ(p.getHeight(), 24);
    EXPECT_NE(p.getTexture(), 0u);

    platform::GLContext* window_context = platform::GLContext::current();
    platform::GLWindow* window = platform::GLContext::current_window();
    p.beginRendering();
    EXPECT_NE(platform::GLContext::current(), window_context);
    glClearColor(1, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glFinish();
    ASSERT_TRUE(window_context->make_current(*window));
    glClearColor(0, 1, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    p.bindAsTexture();
    draw_textured_quad();
    EXPECT_TRUE(near_colour(read_pixel(32, 32), 255, 0, 0));

    // A second create replaces the first; release leaves nothing.
    ASSERT_EQ(create_error(p, 8, 8), "");
    EXPECT_EQ(p.getWidth(), 8);
    p.release();
    EXPECT_FALSE(p.isCreated());
    EXPECT_EQ(p.getTexture(), 0u);
    p.beginRendering();
    EXPECT_EQ(platform::GLContext::current(), window_context) << "nothing to begin";
}

TEST(PBufferTest, CreateNeedsACurrentContext) {
    DevicePtr device = open_windowed(32, 32);
    ASSERT_TRUE(device);
    device->activate();
    vexcode::loadExtensions();
    platform::GLContext::make_none_current();
    PBuffer p;
    EXPECT_EQ(create_error(p, 16, 16), "Current OpenGL device context is NULL.");
    EXPECT_FALSE(p.isCreated());
}

// A p-buffer whose window is gone is lost and can be released; one made again on a
// new window draws.
TEST(PBufferTest, LostWithItsWindowAndMadeAgain) {
    PBuffer p;
    {
        DevicePtr first = open_windowed(32, 32);
        ASSERT_TRUE(first);
        first->activate();
        vexcode::loadExtensions();
        ASSERT_EQ(create_error(p, 16, 16), "");
        EXPECT_FALSE(p.isLost());
    }
    EXPECT_TRUE(p.isLost());
    DevicePtr second = open_windowed(32, 32);
    ASSERT_TRUE(second);
    second->activate();
    ASSERT_EQ(create_error(p, 16, 16), "");
    EXPECT_FALSE(p.isLost());
    p.beginRendering();
    glClearColor(0, 0, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glFinish();
    second->activate();
    p.bindAsTexture();
    draw_textured_quad();
    EXPECT_TRUE(near_colour(read_pixel(16, 16), 0, 0, 255));
}
