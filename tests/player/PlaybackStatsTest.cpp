#include "player/PlaybackStats.h"

#include <gtest/gtest.h>

// Counter in milliseconds, 1000 frames per second: the reports say 0, 100 and 200 ms
// were heard at 0, 100 and 200 ms.
TEST(PlaybackStats, FiguresOfAShortRun) {
    player::PlaybackStats stats;
    stats.set_mix_log({{100, 100, 0}, {200, 100, 100}, {300, 100, 200}}, 1000);
    EXPECT_DOUBLE_EQ(stats.heard_ms(50, 1000), 50.0);
    EXPECT_DOUBLE_EQ(stats.heard_ms(250, 1000), 250.0);
    EXPECT_DOUBLE_EQ(stats.heard_ms(900, 1000), 300.0) << "no more than was handed over";

    stats.frame(0, 0, 0, true);  // drawn with the first report: nothing heard before it
    stats.frame(10, 20, 10, true);
    stats.frame(20, 20, 20, true);    // 10 ms later, the same time: a repeat
    stats.frame(21, 20, 21, true);    // 1 ms later: too close to count
    stats.frame(50, 18, 45, true);    // backwards, and 5 ms behind what is heard
    stats.frame(250, 600, 250, true);
    stats.frame(400, 700, 999, false);  // on the clock: not compared with the music
    const player::PlaybackFigures f = stats.figures(1000);
    EXPECT_EQ(f.frames, 7);
    EXPECT_EQ(f.music_frames, 6);
    EXPECT_DOUBLE_EQ(f.worst_offset_ms, 5.0);
    EXPECT_EQ(f.backwards, 1);
    EXPECT_EQ(f.repeats, 1);
    EXPECT_DOUBLE_EQ(f.worst_frame_ms, 200.0);
    EXPECT_DOUBLE_EQ(f.mean_frame_ms, 400.0 / 6.0);
    EXPECT_NE(player::PlaybackStats::text(f).find("frames drawn: 7"), std::string::npos);
}

// A steady device whose report at 500 ms came 10 ms late: straight from report to
// report, the heard position bends by 10 ms there; the smooth one stays on the line.
TEST(PlaybackStats, TheSmoothHeardPositionIgnoresOneLateReport) {
    player::PlaybackStats stats;
    std::vector<platform::MixReport> log;
    for (int k = 1; k <= 20; ++k) log.push_back({int64_t(k) * 100, 100, uint64_t((k - 1) * 100 + (k == 6 ? 10 : 0))});
    stats.set_mix_log(log, 1000);
    EXPECT_DOUBLE_EQ(stats.heard_ms(510, 1000), 500.0);
    EXPECT_NEAR(stats.smooth_heard_ms(510, 1000), 510.0, 1.5);
    EXPECT_NEAR(stats.smooth_heard_ms(1200, 1000), 1200.0, 0.5);
    // The output's own lateness: the report after 100 ms of sound came 110 ms later.
    stats.frame(510, 1044, 510.0, true);
    const player::PlaybackFigures f = stats.figures(1000);
    EXPECT_DOUBLE_EQ(f.worst_output_late_ms, 10.0);
    EXPECT_NE(player::PlaybackStats::text(f).find("beyond a buffer's length: 10.00 ms"), std::string::npos);
}

// Frames drawn before the output played its first buffer wait at time 0: nothing is
// heard yet, so they are neither repeats nor compared with the music.
TEST(PlaybackStats, FramesBeforeTheSoundBeginsAreCountedApart) {
    player::PlaybackStats stats;
    stats.set_mix_log({{100, 100, 30}, {200, 100, 130}}, 1000);
    stats.frame(0, 0, 0, true);
    stats.frame(10, 0, 0, true);
    stats.frame(20, 0, 0, true);
    stats.frame(35, 10, 5, true);
    const player::PlaybackFigures f = stats.figures(1000);
    EXPECT_EQ(f.before_sound, 3);
    EXPECT_EQ(f.repeats, 0);
    EXPECT_EQ(f.music_frames, 1);
    EXPECT_DOUBLE_EQ(f.worst_offset_ms, 0.0);
    EXPECT_NE(player::PlaybackStats::text(f).find("before the music was heard (at time 0): 3"), std::string::npos);
}
