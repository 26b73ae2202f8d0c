#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "player/MusicClock.h"
#include "player/Transport.h"

// The transport alone, on a clock the test moves (no music, no window): the times a
// run loop gets frame by frame, and what seek, pause, loop and hold do to them.
namespace {

// 120 beats a minute in 4 divisions: 2048 ticks a second, 2.048 a millisecond.
constexpr double kTickFactor = 2048.0;

struct Clocked {
    int32_t now = 0;
    player::MusicClock music;
    player::Transport transport{music};
    Clocked() {
        music.set_clock_source([this] { return now; });
        transport.set_tick_factor(kTickFactor);
        music.start_clock();
        transport.begin_run();
    }
    // The frame `ms` after the start, as the run loop asks for it.
    player::Transport::Frame at(int32_t ms, int32_t end) {
        now = ms;
        return transport.next_frame(end);
    }
};

}  // namespace

TEST(Transport, LeftAloneTheClockGivesTheTimeAndTheSceneLengthEndsTheRun) {
    Clocked c;
    const player::Transport::Frame first = c.at(1500, 4096);
    EXPECT_FALSE(first.ends);
    EXPECT_EQ(first.time, 3072);
    EXPECT_DOUBLE_EQ(first.ms, 1500.0);
    EXPECT_FALSE(first.on_music);
    EXPECT_TRUE(c.at(2000, 4096).ends);
    EXPECT_FALSE(c.transport.held_at_end());
}

TEST(Transport, HoldsTheLastTickPausedUntilASeekPlaysOn) {
    Clocked c;
    c.transport.set_hold_at_end(true);
    EXPECT_EQ(c.at(2500, 4096).time, 4095);
    EXPECT_TRUE(c.transport.held_at_end());
    EXPECT_TRUE(c.transport.paused());
    // The clock runs on; the held frame does not.
    const player::Transport::Frame held = c.at(9000, 4096);
    EXPECT_FALSE(held.ends);
    EXPECT_EQ(held.time, 4095);
    c.transport.seek(1024);
    EXPECT_FALSE(c.transport.held_at_end());
    EXPECT_FALSE(c.transport.paused());
    EXPECT_EQ(c.at(9000, 4096).time, 1024);
    EXPECT_EQ(c.at(9500, 4096).time, 2048);
}

TEST(Transport, PauseStopsTheTimeAndTheLoopTakesItBack) {
    Clocked c;
    c.at(500, 1 << 20);
    c.transport.set_paused(true);
    EXPECT_EQ(c.at(3000, 1 << 20).time, 1024);
    c.transport.set_paused(false);
    EXPECT_EQ(c.at(3500, 1 << 20).time, 2048);
    // [1024, 4096) ticks is [500, 2000) ms: at 2000 ms of play it jumps back to 500.
    c.transport.set_loop(1024, 4096);
    EXPECT_EQ(c.at(4000, 1 << 20).time, 2048 + 1024);
    EXPECT_EQ(c.at(4500, 1 << 20).time, 1024);
    EXPECT_EQ(c.music.loops_taken(), 1);
    c.transport.set_loop(0, 0);
    EXPECT_EQ(c.at(6500, 1 << 20).time, 5120);
}

TEST(Transport, AFrameClockGivesEveryTimeAndEndsTheRunEvenWhenHolding) {
    Clocked c;
    c.transport.set_hold_at_end(true);
    std::vector<int32_t> times{0, 100, 4096};
    size_t next = 0;
    c.transport.set_frame_clock([&] { return times[next++]; });
    EXPECT_TRUE(c.transport.on_frame_clock());
    EXPECT_EQ(c.at(123456, 4096).time, 0);
    const player::Transport::Frame second = c.at(7, 4096);
    EXPECT_EQ(second.time, 100);
    EXPECT_EQ(second.ms, 0.0);
    EXPECT_TRUE(c.at(8, 4096).ends);
    EXPECT_FALSE(c.transport.held_at_end());
}
