#include <gtest/gtest.h>

#include "model/DemoSceneC.h"
#include "model/TimeSpec.h"

namespace {

struct ParseCase {
    const char* text;
    bool ok;
    int32_t ticks;  // resolved in a scene at 120 bpm, division 4 (2048 per second)
};

}  // namespace

TEST(TimeSpec, ParsesEachFormAndResolvesInTheScene) {
    DemoSceneC scene;
    scene.add_marker(65536, "lightwave", 0);
    scene.add_marker(4096, "intro", 0);
    const ParseCase cases[] = {
        {"4096", true, 4096},      {"0", true, 0},           {"-20", true, -20},
        {"12.5s", true, 25600},    {"0.0005s", true, 1},     {"0:48", true, 98304},
        {"1:02.250", true, 127488}, {"lightwave", true, 65536}, {"intro", true, 4096},
        {"", false, 0},            {"1.5", false, 0},        {"1:75", false, 0},
        {"1:5", false, 0},         {"-0:03", false, 0},      {"3000000000", false, 0},
        {"12.s", false, 0},        {"1e3s", false, 0},       {"1:02:03", false, 0},
        // Beats: 256 x beat division ticks each.
        {"16b", true, 16384},      {"0.5b", true, 512},      {"-2b", true, -2048},
        {"1.b", false, 0},         {"1e3b", false, 0},       {"2bb", false, 0},
    };
    for (const ParseCase& c : cases) {
        TimeSpec spec;
        std::string error;
        ASSERT_EQ(parse_time_spec(c.text, spec, error), c.ok) << c.text << ": " << error;
        if (!c.ok) {
            EXPECT_FALSE(error.empty()) << c.text;
            continue;
        }
        int32_t ticks = -1;
        ASSERT_TRUE(resolve_time_spec(spec, scene, ticks, error)) << c.text << ": " << error;
        EXPECT_EQ(ticks, c.ticks) << c.text;
    }
}

TEST(TimeSpec, ResolvingFollowsTheTempoAndRefusesWhatHasNoTicks) {
    DemoSceneC scene;
    scene.set_tempo(90);
    scene.set_beat_division(3);  // 1152 ticks per second
    scene.add_marker(10, "a", 0);
    TimeSpec spec;
    std::string error;
    int32_t ticks = 0;
    ASSERT_TRUE(parse_time_spec("2s", spec, error));
    ASSERT_TRUE(resolve_time_spec(spec, scene, ticks, error));
    EXPECT_EQ(ticks, 2304);

    ASSERT_TRUE(parse_time_spec("3b", spec, error));
    ASSERT_TRUE(resolve_time_spec(spec, scene, ticks, error));
    EXPECT_EQ(ticks, 2304);  // a beat is 768 ticks at division 3, whatever the tempo

    ASSERT_TRUE(parse_time_spec("9999999s", spec, error));
    EXPECT_FALSE(resolve_time_spec(spec, scene, ticks, error));

    ASSERT_TRUE(parse_time_spec("nowhere", spec, error));
    EXPECT_FALSE(resolve_time_spec(spec, scene, ticks, error));
    EXPECT_NE(error.find("\"a\""), std::string::npos) << error;  // lists the markers there are

    scene.set_tempo(0);
    ASSERT_TRUE(parse_time_spec("1s", spec, error));
    EXPECT_FALSE(resolve_time_spec(spec, scene, ticks, error));
}

TEST(TimeSpec, FormatsMinutesSecondsAndMilliseconds) {
    EXPECT_EQ(format_time_mss(0.0), "0:00.000");
    EXPECT_EQ(format_time_mss(48.25), "0:48.250");
    EXPECT_EQ(format_time_mss(62.0005), "1:02.001");
    EXPECT_EQ(format_time_mss(-1.5), "-0:01.500");
}
