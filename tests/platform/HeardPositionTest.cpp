#include "platform/HeardPosition.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// 1000 frames per second and a counter in microseconds: one frame is one millisecond.
platform::HeardPosition::Config config() {
    platform::HeardPosition::Config c;
    c.frequency = 1000;
    c.counter_frequency = 1000000;
    c.tolerance_ms = 2.0;
    return c;
}

uint64_t at_ms(double ms) { return uint64_t(std::llround(ms * 1000.0)); }

}  // namespace

TEST(HeardPosition, ZeroUntilTheFirstBufferThenRunsOnTheCounterBetweenBuffers) {
    platform::HeardPosition heard(config());
    EXPECT_EQ(heard.position_ms(at_ms(5)), 0.0);
    // 50-frame buffers every 50 ms; each report says the newest buffer is not heard yet.
    heard.mixed(50, 50, at_ms(10));
    EXPECT_DOUBLE_EQ(heard.position_ms(at_ms(10)), 0.0);
    EXPECT_DOUBLE_EQ(heard.position_ms(at_ms(17)), 7.0);
    EXPECT_DOUBLE_EQ(heard.position_ms(at_ms(33.5)), 23.5);
    heard.mixed(100, 50, at_ms(60));
    EXPECT_DOUBLE_EQ(heard.position_ms(at_ms(60)), 50.0);
    EXPECT_DOUBLE_EQ(heard.position_ms(at_ms(81)), 71.0);
    // A stalled output: nothing beyond the frames handed over is ever heard.
    EXPECT_DOUBLE_EQ(heard.position_ms(at_ms(400)), 100.0);
    EXPECT_DOUBLE_EQ(heard.position_ms(at_ms(900)), 100.0);
    heard.reset();
    EXPECT_EQ(heard.position_ms(at_ms(1000)), 0.0);
}

// Buffers of 50 frames, due every 50 ms from 0, arriving early or late by the given
// jitter: within the tolerance the position keeps running on the counter; beyond it,
// it is pulled onto the report, forwards at once, backwards by holding still.
// Every answer is checked against the one before.
TEST(HeardPosition, JitteryBuffersNeverMakeTheTimeGoBack) {
    struct Case {
        double jitter_ms;    // when the second buffer's report arrives, relative to due
        double expect_at_1;  // the answer 1 ms after it arrived
        double expect_at_6;  // and 6 ms after
    };
    const Case cases[] = {
        {+1.0, 52.0, 57.0},  // late within tolerance: no step
        {-1.5, 49.5, 54.5},  // early within tolerance: no step
        // late: nothing beyond the 50 frames handed over can be heard, so the position
        // is pulled back at 53 and holds at 52 until the late report lets it run on
        {+5.0, 53.0, 58.0},
        {-4.0, 51.0, 56.0},  // early: the report says 50 at 46; jump forwards to it
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.jitter_ms);
        platform::HeardPosition heard(config());
        heard.mixed(50, 50, at_ms(0));
        const double arrive = 50.0 + c.jitter_ms;
        double previous = 0.0;
        for (double t = 1.0; t < arrive; t += 1.0) {
            const double p = heard.position_ms(at_ms(t));
            EXPECT_GE(p, previous);
            previous = p;
        }
        heard.mixed(100, 50, at_ms(arrive));
        const double p1 = heard.position_ms(at_ms(arrive + 1.0));
        EXPECT_GE(p1, previous);
        EXPECT_DOUBLE_EQ(p1, c.expect_at_1);
        EXPECT_DOUBLE_EQ(heard.position_ms(at_ms(arrive + 6.0)), c.expect_at_6);
    }
}

// An output whose clock runs 3 % slow against the counter: reading every 4 ms over
// two seconds, the position stays within the tolerance (plus one read) of the reports
// and never goes back.
TEST(HeardPosition, ReanchorsWhenTheOutputDriftsFromTheCounter) {
    for (double rate : {0.97, 1.03}) {
        SCOPED_TRACE(rate);
        platform::HeardPosition heard(config());
        double previous = 0.0;
        int64_t frames = 0;
        double next_report = 0.0;
        for (double t = 0.0; t < 2000.0; t += 4.0) {
            while (next_report <= t) {
                frames += 20;
                heard.mixed(frames, 20, at_ms(next_report));
                next_report += 20.0 / rate;
            }
            const double p = heard.position_ms(at_ms(t));
            EXPECT_GE(p, previous);
            EXPECT_LE(std::fabs(p - heard.reported_ms(at_ms(t))), 2.0 + 4.0 * std::fabs(1.0 - rate) + 1e-9);
            previous = p;
        }
        EXPECT_NEAR(previous, 2000.0 * rate, 25.0);
    }
}
