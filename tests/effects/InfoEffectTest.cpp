#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

#include "../gldevice/GLTestSupport.h"
#include "demosystem/DemoInterfaceC.h"
#include "demosystem/DeviceSetC.h"
#include "demosystem/FileRefListC.h"
#include "demosystem/FixedFrameRate.h"
#include "demosystem/FrameTimeC.h"
#include "effects/InfoEffectC.h"
#include "model/ParamGroupBaseC.h"
#include "model/Vector2ParamC.h"
#include "platform/GLHeaders.h"
#include "support/TextureMemory.h"

using namespace gltest;

namespace {

struct Release {
    void operator()(BaseObjC* o) const {
        if (o) o->release();
    }
};
using InfoPtr = std::unique_ptr<InfoEffectC, Release>;

}  // namespace

// No rate until more than 499 ms have passed; then the frames since the last
// measurement over the time they took.
TEST(InfoFrameRate, MeasuredEveryHalfSecond) {
    InfoEffectC::FrameRate rate;
    rate.measured_at = 1000;
    const struct {
        uint32_t now;
        float per_second;
        int32_t frames;
    } steps[] = {{1100, 0.0f, 1}, {1499, 0.0f, 2}, {1500, 6.0f, 0}, {1600, 6.0f, 1}, {2250, 2.666667f, 0}};
    for (const auto& s : steps) {
        rate.frame(s.now);
        EXPECT_NEAR(rate.per_second, s.per_second, 1e-4f) << s.now;
        EXPECT_EQ(rate.frames, s.frames) << s.now;
    }
    // The timer wraps after 49 days; the difference still counts right.
    rate.measured_at = 0xFFFFFF00u;
    rate.frames = 0;
    rate.frame(0x100u);
    EXPECT_NEAR(rate.per_second, 1000.0f / 512.0f, 1e-4f);
}

// The translucent box lies where "Position" puts it, 150 x 42 layout units, with the
// two lines of white text inside it and nothing outside.
TEST(InfoRender, BoxAndTextWherePositionPutsThem) {
    DevicePtr d = open_windowed(256, 128);
    if (!d) GTEST_SKIP() << "no display";
    GLDeviceC* device = d.release();  // owned by the set
    DeviceSetC devices;
    devices.add_device(device);
    FileRefListC files;
    FrameTimeC time_base{120, 4, 2};
    DemoInterfaceC demo(&devices, &time_base, &files, nullptr);

    InfoPtr info(new InfoEffectC());
    static_cast<Vector2ParamC*>(info->group_at(0)->param_at(0))->set_value(0, Vec2C{100, 40});
    device->activate();
    info->initialise(1, &demo);
    ASSERT_NE(info->font_base(), 0u);
    device->clear(GraphicsDeviceC::kClearColour | GraphicsDeviceC::kClearDepth, RgbaC(0.5f, 0.5f, 0.5f, 1), 1.0f, 0);
    info->draw(0);

    Box2C box;
    info->get_bounding_box(box);
    EXPECT_EQ(box, Box2C(25, 19, 175, 61));
    EXPECT_EQ(info->hit_test(Vec2C{175, 61}), 1);
    EXPECT_EQ(info->hit_test(Vec2C{176, 40}), 0);
    char expected[128];
    std::snprintf(expected, sizeof expected, "Textures MB: %6.1f", vexcode::texture_memory() / 1048576.0);
    EXPECT_STREQ(info->memory_text(), expected);
    EXPECT_STREQ(info->rate_text(), "Frames/sec:     0.0") << "no measurement in the first half second";

    // Inside the box the grey is darkened by the 30 % black; outside it stays.
    EXPECT_TRUE(near_colour(read_pixel(27, 21), 90, 90, 90, 4));
    EXPECT_TRUE(near_colour(read_pixel(173, 59), 90, 90, 90, 4));
    for (auto [x, y] : {std::pair{23, 40}, {177, 40}, {100, 17}, {100, 63}})
        EXPECT_TRUE(near_colour(read_pixel(x, y), 128, 128, 128, 4)) << x << "," << y;

    // White text: the memory line above 8 units (16 pixels) from the bottom, the rate
    // line above 16 units; none of it outside the box.
    auto bright = [](int x0, int y0, int x1, int y1) {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                if (read_pixel(x, y)[0] > 200) ++n;
        return n;
    };
    EXPECT_GT(bright(25, 19 + 16, 175, 19 + 28), 40) << "memory line";
    EXPECT_GT(bright(25, 19 + 32, 175, 61), 40) << "rate line";
    EXPECT_EQ(bright(25, 19, 175, 19 + 14), 0) << "below the first line";
    EXPECT_EQ(bright(0, 0, 256, 19) + bright(0, 61, 256, 128) + bright(0, 19, 25, 61) + bright(175, 19, 256, 61), 0);

    // On a fixed step (a render) the rate is the render's own from the first frame on,
    // however long the frames took to draw: renders of a document stay the same.
    set_fixed_frame_rate(25.0);
    for (int i = 0; i < 3; ++i) info->draw(0);
    EXPECT_STREQ(info->rate_text(), "Frames/sec:    25.0");
    set_fixed_frame_rate(0.0);

    info->initialise(2, &demo);
    EXPECT_EQ(info->font_base(), 0u);
}
