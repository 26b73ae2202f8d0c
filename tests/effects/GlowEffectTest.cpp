#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <memory>
#include <numeric>
#include <vector>

#include "../gldevice/GLTestSupport.h"
#include "demosystem/ChunkWriterC.h"
#include "demosystem/DemoInterfaceC.h"
#include "demosystem/DeviceSetC.h"
#include "demosystem/FileRefListC.h"
#include "demosystem/FrameTimeC.h"
#include "demosystem/MemChunkReaderC.h"
#include "effects/GlowEffectC.h"
#include "effects/GlowResourcesC.h"
#include "gldevice/GLViewportC.h"
#include "gldevice/OpenGLBufferC.h"
#include "model/FloatParamC.h"
#include "model/IntParamC.h"
#include "model/ColorParamC.h"
#include "model/ParamGroupBaseC.h"
#include "model/Vector2ParamC.h"
#include "platform/GLContext.h"
#include "platform/GLHeaders.h"
#include "support/TextureMemory.h"

using namespace gltest;

namespace {

struct Release {
    void operator()(BaseObjC* o) const {
        if (o) o->release();
    }
};
using GlowPtr = std::unique_ptr<GlowEffectC, Release>;

constexpr char kSignature[] = "VORNA|VELKARAM";

Vector2ParamC* vector_param(GlowEffectC& g, int index) {
    return static_cast<Vector2ParamC*>(g.group_at(0)->param_at(index));
}
template <typename T>
T* attribute(GlowEffectC& g, int index) {
    return static_cast<T*>(g.group_at(1)->param_at(index));
}

// A 128 x 128 window whose layout is its pixels, in a device set of its own, with the
// interface effects are initialised with.
class GlowTest : public ::testing::Test {
protected:
    void SetUp() override {
        DevicePtr d = open_windowed(kSide, kSide);
        if (!d) GTEST_SKIP() << "no display";
        device = d.release();
        devices.add_device(device);
        demo = std::make_unique<DemoInterfaceC>(&devices, &time_base, &files, nullptr);
    }

    // A glow over the whole window with the given attributes.
    GlowPtr make_glow(float threshold = 0.7f, int32_t kernel = 7, float size = 10.0f) {
        GlowPtr g(new GlowEffectC());
        vector_param(*g, 0)->set_value(0, Vec2C{64, 64});
        vector_param(*g, 2)->set_value(0, Vec2C{1.28f, 1.28f});
        attribute<FloatParamC>(*g, 1)->set_value(0, threshold);
        attribute<FloatParamC>(*g, 4)->set_value(0, size);
        attribute<IntParamC>(*g, 5)->set_value(0, kernel);
        device->activate();
        g->initialise(1, demo.get());
        return g;
    }

    // Black, with squares of the given grey levels at the given pixel rectangles.
    void draw_frame(const std::vector<std::pair<std::array<int, 4>, float>>& squares) {
        device->activate();
        device->clear(GraphicsDeviceC::kClearColour | GraphicsDeviceC::kClearDepth, RgbaC(0, 0, 0, 1), 1.0f, 0);
        glDisable(GL_SCISSOR_TEST);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(0, kSide, 0, kSide, -1, 1);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        for (const auto& [r, grey] : squares) {
            glColor3f(grey, grey, grey);
            glRectf(float(r[0]), float(r[1]), float(r[2]), float(r[3]));
        }
    }

    int red_at(int x, int y) { return read_pixel(x, y)[0]; }

    static constexpr int kSide = 128;
    GLDeviceC* device = nullptr;  // owned by the set
    DeviceSetC devices;
    FileRefListC files;
    FrameTimeC time_base{120, 4, 2};
    std::unique_ptr<DemoInterfaceC> demo;
};

}  // namespace

TEST(GlowKernels, WeightsAreNormalisedAndOutOfRangeValuesAverage) {
    const int sides[8] = {3, 4, 5, 6, 3, 4, 5, 6};
    for (int k = -1; k <= 9; ++k) {
        GlowEffectC::Kernel kernel = GlowEffectC::kernel(k);
        const int expected = k >= 0 && k <= 7 ? sides[k] : 3;
        ASSERT_EQ(kernel.width, expected) << k;
        ASSERT_EQ(kernel.height, expected) << k;
        const float sum = std::accumulate(kernel.weights, kernel.weights + kernel.width * kernel.height, 0.0f);
        EXPECT_NEAR(sum, 1.0f, 1e-5f) << k;
    }
    EXPECT_FLOAT_EQ(GlowEffectC::kernel(9).weights[8], 1.0f / 9) << "3x3 average";
    // "3x3 smooth" as it has always been: the last row is 1 4 1.
    const float smooth[9] = {1, 2, 1, 2, 4, 2, 1, 4, 1};
    for (int i = 0; i < 9; ++i) EXPECT_FLOAT_EQ(GlowEffectC::kernel(4).weights[i], smooth[i] / 18) << i;
    EXPECT_FLOAT_EQ(GlowEffectC::kernel(7).weights[14], 8.0f / 92);
}

// The box is the 100 x 100 square moved by the pivot, scaled, then moved by the
// position; the box is known even where nothing can be drawn.
TEST(GlowKernels, BoxOfPivotScaleAndPosition) {
    DeviceSetC devices;
    FileRefListC files;
    FrameTimeC time_base(120, 4, 2);
    DemoInterfaceC demo(&devices, &time_base, &files, nullptr);
    GlowPtr g(new GlowEffectC());
    vector_param(*g, 1)->set_value(0, Vec2C{10, 0});
    vector_param(*g, 2)->set_value(0, Vec2C{2, 2});
    g->initialise(1, &demo);
    EXPECT_EQ(g->resources(), nullptr) << "no OpenGL device, no resources";
    g->draw(0);
    Box2C box;
    g->get_bounding_box(box);
    EXPECT_EQ(box, Box2C(-80, -100, 120, 100));
    EXPECT_EQ(g->hit_test(Vec2C{120, 100}), 1);
    EXPECT_EQ(g->hit_test(Vec2C{121, 0}), 0);
    EXPECT_EQ(g->get_default_param(4), vector_param(*g, 1));
}

// A white square on black: the pixels just outside it become brighter than black and
// darker the further out they lie; beyond the kernel's reach they stay black.
TEST_F(GlowTest, BrightensAroundAWhiteSquareFallingOffWithDistance) {
    GlowPtr glow = make_glow();
    ASSERT_NE(glow->resources(), nullptr);
    draw_frame({{{54, 54, 74, 74}, 1.0f}});
    glow->draw(0);
    const auto rect = glow->last_rect();
    EXPECT_EQ(rect.x, 0);
    EXPECT_EQ(rect.width, 128);
    const int near_edge = red_at(76, 64), further = red_at(82, 64), furthest = red_at(87, 64);
    EXPECT_GT(near_edge, 0);
    EXPECT_GT(near_edge, further);
    EXPECT_GT(further, furthest);
    EXPECT_EQ(red_at(110, 64), 0);
    EXPECT_EQ(red_at(64, 110), 0);
    EXPECT_EQ(red_at(64, 64), 255) << "the square itself";
}

// At threshold 1.0 only pure white glows: a light grey square stays without glow.
TEST_F(GlowTest, ThresholdOneKeepsOnlyPureWhite) {
    for (float threshold : {1.0f, 0.5f}) {
        SCOPED_TRACE(threshold);
        GlowPtr glow = make_glow(threshold);
        draw_frame({{{20, 54, 40, 74}, 1.0f}, {{88, 54, 108, 74}, 0.9f}});
        glow->draw(0);
        EXPECT_GT(red_at(42, 64), 0) << "beside the white square";
        if (threshold == 1.0f)
            EXPECT_EQ(red_at(86, 64), 0) << "beside the grey square";
        else
            EXPECT_GT(red_at(86, 64), 0) << "beside the grey square";
    }
}

// Two glows share one set of resources, counted once in the texture memory; the one
// left after the other goes still glows; the last one frees them.
TEST_F(GlowTest, TwoGlowsShareOneSetOfResources) {
    const int32_t before = vexcode::texture_memory();
    GlowPtr first = make_glow();
    GlowPtr second = make_glow();
    ASSERT_NE(first->resources(), nullptr);
    EXPECT_EQ(first->resources(), second->resources());
    EXPECT_EQ(GlowResourcesC::reference_count(), 2);
    EXPECT_EQ(vexcode::texture_memory() - before, 327680);
    first.reset();
    EXPECT_EQ(GlowResourcesC::reference_count(), 1);
    draw_frame({{{54, 54, 74, 74}, 1.0f}});
    second->draw(0);
    EXPECT_GT(red_at(76, 64), 0);
    second.reset();
    EXPECT_EQ(GlowResourcesC::reference_count(), 0);
    EXPECT_EQ(vexcode::texture_memory(), before);
}

// A box that lies outside the viewport has no pixels to glow: the frame stays as it is.
TEST_F(GlowTest, ABoxOutsideTheViewportDrawsNothing) {
    GlowPtr glow = make_glow(0.0f);
    vector_param(*glow, 0)->set_value(0, Vec2C{400, 64});
    draw_frame({{{54, 54, 74, 74}, 1.0f}});
    std::vector<uint8_t> before(kSide * kSide * 4), after(kSide * kSide * 4);
    glReadPixels(0, 0, kSide, kSide, GL_RGBA, GL_UNSIGNED_BYTE, before.data());
    glow->draw(0);
    glReadPixels(0, 0, kSide, kSide, GL_RGBA, GL_UNSIGNED_BYTE, after.data());
    EXPECT_EQ(glow->last_rect().width, 0);
    EXPECT_EQ(before, after);
}

// A static "Kernel" of 9 read from a document is used as it stands (and selects the
// 3x3 average); an animated 9 is clamped to 7.
TEST_F(GlowTest, KernelNineStaticAndAnimated) {
    GlowPtr source = make_glow();
    auto* kernel = attribute<IntParamC>(*source, 5);
    kernel->set_range(0, 9);
    kernel->set_value(0, 9);
    ChunkWriterC w;
    ASSERT_EQ(w.open_memory(kSignature, sizeof kSignature - 1), 0);
    w.start_chunk(0x7000, 1);
    ASSERT_EQ(source->save(&w), 0);
    w.finish_chunk();
    ASSERT_EQ(w.close(), 0);
    std::vector<uint8_t> bytes = w.memory();
    MemChunkReaderC r(nullptr);
    ASSERT_EQ(r.open_memory(bytes.data(), uint32_t(bytes.size()), kSignature, sizeof kSignature - 1), 0);
    ASSERT_EQ(r.enter_chunk(), 0);
    GlowPtr loaded(new GlowEffectC());
    ASSERT_EQ(loaded->load(&r), 0);
    loaded->initialise(1, demo.get());
    draw_frame({});
    loaded->draw(0);
    EXPECT_EQ(loaded->last_kernel(), 9);

    GlowPtr fresh = make_glow();
    auto* animated = attribute<IntParamC>(*fresh, 5);
    animated->add_flags(ParameterC::kAnimated);
    animated->set_value(0, 9);
    fresh->draw(0);
    EXPECT_EQ(fresh->last_kernel(), 7);
}

// Both ways of compositing leave blending off with the function (source alpha, one), so
// that an effect drawn next that only enables blending adds as it always did.
TEST_F(GlowTest, LeavesTheBlendFunctionAtSourceAlphaAndOne) {
    GlowPtr glow = make_glow();
    ASSERT_NE(glow->resources(), nullptr);
    ASSERT_TRUE(glow->resources()->shader.ready(1)) << "the one-pass way needs fragment programs";
    for (GlowEffectC::Composite way : {GlowEffectC::Composite::kOnePass, GlowEffectC::Composite::kPerTap}) {
        SCOPED_TRACE(way == GlowEffectC::Composite::kOnePass ? "one pass" : "per tap");
        GlowEffectC::set_composite(way);
        draw_frame({{{40, 40, 80, 80}, 1.0f}});
        glBlendFunc(GL_ZERO, GL_ZERO);
        glow->draw(0);
        GLint source = 0, destination = 0;
        glGetIntegerv(GL_BLEND_SRC, &source);
        glGetIntegerv(GL_BLEND_DST, &destination);
        EXPECT_EQ(source, GL_SRC_ALPHA);
        EXPECT_EQ(destination, GL_ONE);
        EXPECT_FALSE(glIsEnabled(GL_BLEND));
    }
    GlowEffectC::set_composite(GlowEffectC::Composite::kOnePass);
}

// The composite's programs are made once a process (a window): a document loaded
// again does not compile them again, and they outlive the glows that used them.
TEST_F(GlowTest, CompositeProgramsOutliveTheGlowsThatUsedThem) {
    GlowEffectC::set_composite(GlowEffectC::Composite::kOnePass);
    uint32_t first = 0;
    {
        GlowPtr glow = make_glow(0.6f, 3, 4.0f);
        ASSERT_NE(glow->resources(), nullptr);
        draw_frame({{{20, 20, 40, 50}, 1.0f}});
        glow->draw(0);
        const GlowEffectC::Kernel k = GlowEffectC::kernel(3);
        const int taps = int(std::count_if(k.weights, k.weights + k.width * k.height, [](float w) { return w != 0; }));
        first = glow->resources()->shader.program(taps);
        ASSERT_NE(first, 0u);
    }
    EXPECT_EQ(GlowResourcesC::reference_count(), 0);
    using IsProgram = unsigned char (*)(GLuint);
    const auto is_program = reinterpret_cast<IsProgram>(platform::GLContext::proc_address("glIsProgram"));
    ASSERT_NE(is_program, nullptr);
    EXPECT_TRUE(is_program(first)) << "the program went with the last glow";
    GlowPtr again = make_glow(0.6f, 3, 4.0f);
    draw_frame({{{20, 20, 40, 50}, 1.0f}});
    again->draw(0);
    const GlowEffectC::Kernel k = GlowEffectC::kernel(3);
    const int taps = int(std::count_if(k.weights, k.weights + k.width * k.height, [](float w) { return w != 0; }));
    EXPECT_EQ(again->resources()->shader.program(taps), first);
}

// Drawn into an offscreen buffer, whose context is another of the window's share
// group, the glow reaches its shared picture through a framebuffer of that context and
// glows as it does in the window.
TEST_F(GlowTest, GlowsInAnOffscreenBufferAsInTheWindow) {
    GlowPtr glow = make_glow(0.6f, 3, 4.0f);
    ASSERT_NE(glow->resources(), nullptr);
    const std::vector<std::pair<std::array<int, 4>, float>> squares = {{{20, 20, 40, 50}, 1.0f},
                                                                       {{70, 80, 100, 84}, 0.9f}};
    auto draw_squares = [&] {
        glDisable(GL_SCISSOR_TEST);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(0, kSide, 0, kSide, -1, 1);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        for (const auto& [r, grey] : squares) {
            glColor3f(grey, grey, grey);
            glRectf(float(r[0]), float(r[1]), float(r[2]), float(r[3]));
        }
    };
    auto pixels = [] {
        std::vector<uint8_t> p(size_t(kSide) * kSide * 4);
        glReadPixels(0, 0, kSide, kSide, GL_RGBA, GL_UNSIGNED_BYTE, p.data());
        return p;
    };
    draw_frame(squares);
    glow->draw(0);
    const std::vector<uint8_t> in_window = pixels();

    BufferPtr buffer(device->create_buffer());
    ASSERT_TRUE(buffer->init(1, kSide, kSide));
    buffer->viewport()->set_view_rect(Box2C(0, 0, kSide, kSide));
    buffer->viewport()->set_layout_rect(Box2C(0, 0, kSide, kSide));
    device->set_render_target(buffer.get());
    device->begin_draw();
    device->clear(GraphicsDeviceC::kClearColour | GraphicsDeviceC::kClearDepth, RgbaC(0, 0, 0, 1), 1.0f, 0);
    draw_squares();
    glow->draw(0);
    const std::vector<uint8_t> in_buffer = pixels();
    device->end_draw();
    device->set_render_target(nullptr);
    int glowing = 0;
    for (size_t i = 0; i < in_window.size(); i += 4) glowing += in_window[i] > 0 && in_window[i] < 250 ? 1 : 0;
    EXPECT_GT(glowing, 100) << "the window's picture glows";
    EXPECT_EQ(in_buffer, in_window);
}

// The bright parts are shrunk in the window's own context: whatever state the window
// was left in, the shrunk picture is the one a fresh context makes, and the window
// gets its state back (the composite's own settings aside).
TEST_F(GlowTest, TheBrightPassNeitherSeesNorChangesTheWindowsState) {
    GlowPtr glow = make_glow(0.6f, 3, 4.0f);
    ASSERT_NE(glow->resources(), nullptr);
    auto read_pixels = [](int x, int y, int w, int h) {
        std::vector<uint8_t> pixels(size_t(w) * size_t(h) * 4);
        glReadPixels(x, y, w, h, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        return pixels;
    };
    using ActiveTexture = void (*)(GLenum);
    const auto glActiveTexture = reinterpret_cast<ActiveTexture>(platform::GLContext::proc_address("glActiveTexture"));
    ASSERT_NE(glActiveTexture, nullptr);
    const std::vector<std::pair<std::array<int, 4>, float>> squares = {{{20, 20, 40, 50}, 1.0f},
                                                                       {{70, 80, 100, 84}, 0.9f}};
    draw_frame(squares);
    glow->draw(0);
    const std::vector<uint8_t> clean = read_pixels(0, 0, kSide, kSide);

    draw_frame(squares);
    // What another effect may leave behind: blending that keeps the destination, a
    // cube map on the unit the pass samples, a scaled texture matrix on the next one,
    // and a clear colour of its own.
    glEnable(GL_BLEND);
    glBlendFunc(GL_ZERO, GL_ONE);
    glClearColor(0.25f, 0.5f, 0.75f, 1.0f);
    glActiveTexture(GL_TEXTURE1);
    glMatrixMode(GL_TEXTURE);
    glLoadIdentity();
    glScalef(0.5f, 0.25f, 1.0f);
    glEnable(GL_TEXTURE_CUBE_MAP);
    glActiveTexture(GL_TEXTURE0);
    glMatrixMode(GL_MODELVIEW);
    glEnable(GL_LIGHTING);
    glow->draw(0);
    // The composite sets blending and unit 1 itself; what it does not set is the
    // window's as before.
    float clear[4] = {};
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
    EXPECT_EQ(clear[0], 0.25f);
    EXPECT_EQ(clear[2], 0.75f);
    GLint viewport[4] = {}, framebuffer = -1, unit = 0;
    glGetIntegerv(GL_VIEWPORT, viewport);
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &framebuffer);
    glGetIntegerv(GL_ACTIVE_TEXTURE, &unit);
    EXPECT_EQ(viewport[2], kSide);
    EXPECT_EQ(framebuffer, 0);
    EXPECT_EQ(unit, GL_TEXTURE0);
    EXPECT_TRUE(glIsEnabled(GL_LIGHTING));
    EXPECT_FALSE(glIsEnabled(GL_ALPHA_TEST));
    EXPECT_FALSE(glIsEnabled(GL_FOG));
    glActiveTexture(GL_TEXTURE1);
    float matrix[16] = {};
    glGetFloatv(GL_TEXTURE_MATRIX, matrix);
    EXPECT_EQ(matrix[0], 0.5f);
    EXPECT_EQ(matrix[5], 0.25f);
    glDisable(GL_TEXTURE_CUBE_MAP);
    glLoadIdentity();
    glActiveTexture(GL_TEXTURE0);
    glDisable(GL_LIGHTING);
    EXPECT_EQ(read_pixels(0, 0, kSide, kSide), clean) << "the shrunk picture saw the window's state";
}

// The one-pass composite over the lit parts gives the picture of the per-tap composite
// over the whole rectangle within 2 levels per channel, for every kernel, several sizes and boxes (the whole window, shrunk
// into the small buffer, and a small box, stretched out of it), a tint and a density
// that saturates, over bright squares, thin lines and a grey ramp.
TEST_F(GlowTest, OnePassCompositeMatchesPerTapComposite) {
    struct Case {
        int32_t kernel;
        float size, density, scale;
        RgbaC colour;
    };
    const Case cases[] = {
        {0, 1.0f, 1.0f, 1.28f, RgbaC(1, 1, 1, 1)}, {1, 3.0f, 0.8f, 1.28f, RgbaC(1, 0.5f, 0.25f, 1)},
        {2, 1.5f, 2.0f, 0.6f, RgbaC(1, 1, 1, 1)},  {3, 10.0f, 1.0f, 1.28f, RgbaC(0.2f, 1, 0.7f, 1)},
        {4, 0.5f, 1.0f, 0.6f, RgbaC(1, 1, 1, 1)},  {5, 2.0f, 5.0f, 1.28f, RgbaC(1, 1, 1, 1)},
        {6, 1.5f, 0.8f, 1.28f, RgbaC(0.9f, 0.9f, 1, 1)}, {7, 6.0f, 0.3f, 0.9f, RgbaC(1, 1, 1, 1)},
    };
    // Odd kernels get a sparse frame (a small square and a thin line), where most of
    // the rectangle lies beyond the kernel's reach of anything lit.
    auto frame = [&](GlowEffectC& glow, GlowEffectC::Composite composite, bool sparse) {
        GlowEffectC::set_composite(composite);
        std::vector<std::pair<std::array<int, 4>, float>> squares = {{{10, 10, 18, 30}, 1.0f},
                                                                     {{100, 90, 101, 120}, 1.0f}};
        if (!sparse) {
            squares.push_back({{40, 60, 120, 61}, 0.95f});
            for (int i = 0; i < 16; ++i) squares.push_back({{60 + i * 4, 20, 64 + i * 4, 50}, 0.5f + i / 30.0f});
        }
        draw_frame(squares);
        glow.draw(0);
        std::vector<uint8_t> pixels(kSide * kSide * 4);
        glReadPixels(0, 0, kSide, kSide, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        return pixels;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "kernel " << c.kernel << " size " << c.size << " scale " << c.scale);
        GlowPtr glow = make_glow(0.6f, c.kernel, c.size);
        ASSERT_NE(glow->resources(), nullptr);
        vector_param(*glow, 2)->set_value(0, Vec2C{c.scale, c.scale});
        attribute<FloatParamC>(*glow, 3)->set_value(0, c.density);
        static_cast<ColorParamC*>(glow->group_at(1)->param_at(0))->set_value(0, c.colour);
        const bool sparse = c.kernel % 2 == 1;
        const std::vector<uint8_t> per_tap = frame(*glow, GlowEffectC::Composite::kPerTapWholeRectangle, sparse);
        // The per-tap quads over the lit parts, as drivers without programs draw them,
        // and the one pass over them.
        for (GlowEffectC::Composite way : {GlowEffectC::Composite::kPerTap, GlowEffectC::Composite::kOnePass}) {
            const std::vector<uint8_t> now = frame(*glow, way, sparse);
            int worst = 0, glowing = 0;
            for (size_t i = 0; i < per_tap.size(); i += 4)
                for (size_t ch = 0; ch < 3; ++ch) {
                    worst = std::max(worst, std::abs(int(per_tap[i + ch]) - int(now[i + ch])));
                    if (per_tap[i + ch] > 0 && per_tap[i + ch] < 250) ++glowing;
                }
            EXPECT_LE(worst, 2) << (way == GlowEffectC::Composite::kOnePass ? "one pass" : "per tap");
            EXPECT_GT(glowing, sparse ? 100 : 1000) << "the case glows where it can be compared";
        }
    }
    GlowEffectC::set_composite(GlowEffectC::Composite::kOnePass);
}
