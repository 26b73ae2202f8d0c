#include "platform/HeardPosition.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

namespace {

// 1000 frames per second and a counter in microseconds: one frame is one millisecond.
platform::HeardPosition::Config config() {
    platform::HeardPosition::Config c;
    c.frequency = 1000;
    c.counter_frequency = 1000000;
    return c;
}

uint64_t at_ms(double ms) { return uint64_t(std::llround(ms * 1000.0)); }

// A device that plays at `rate` (milliseconds of sound per millisecond of the counter)
// in buffers of 20 frames, holding two: when it asks for buffer k, it has played k - 1
// buffers. `shift(k)` moves the report of buffer k off its due time (the audio thread
// ran late or early); `pause` stops the device for a while (an underrun).
struct Device {
    double rate = 1.0;
    std::function<double(int)> shift = [](int) { return 0.0; };
    double pause_at = 1e9;   // heard position where the device stops ...
    double pause_ms = 0.0;   // ... and for how long
    double skip_at = 1e9;    // heard position after which the device jumps ahead ...
    double skip_ms = 0.0;    // ... by this much sound

    static constexpr int kBuffer = 20;
    // The counter time when the device has played `heard` ms, and the inverse.
    double time_of(double heard) const {
        double t = heard;
        if (heard > skip_at) t -= std::min(skip_ms, heard - skip_at);
        t /= rate;
        if (heard > pause_at) t += pause_ms;
        return t;
    }
    double heard_at(double t) const {
        double lo = 0.0, hi = t * 2.0 + 2000.0;
        for (int i = 0; i < 60; ++i) {
            const double mid = (lo + hi) / 2.0;
            (time_of(mid) <= t ? lo : hi) = mid;
        }
        return lo;
    }
    // Hands `heard` every report due by `t`; `next` is the next buffer to report.
    void report_until(platform::HeardPosition& heard, int& next, double t) const {
        for (;;) {
            const double played = double((next - 1) * kBuffer);
            const double when = time_of(played) + shift(next);
            if (when > t) return;
            heard.mixed(int64_t(next + 1) * kBuffer, 2 * kBuffer, at_ms(when));
            ++next;
        }
    }
};

struct Trace {
    double worst_off = 0.0;     // the largest |answer - truth| after the warm-up
    double slowest = 1e9;       // the least and the most the answer advanced per ms
    double fastest = 0.0;
    int backwards = 0;
    int repeats = 0;            // reads >= 2 ms apart with the same answer
};

// Reads every `step` ms from 0 to `until`, comparing with the device from `warm_up` on.
Trace play(const Device& device, double step, double until, double warm_up) {
    platform::HeardPosition heard(config());
    Trace trace;
    int next = 1;
    double previous = -1.0, previous_t = 0.0;
    for (double t = 0.0; t <= until; t += step) {
        device.report_until(heard, next, t);
        const double p = heard.position_ms(at_ms(t));
        if (previous >= 0.0) {
            if (p < previous) ++trace.backwards;
            if (p == previous && t - previous_t >= 2.0) ++trace.repeats;
            if (t >= warm_up) {
                trace.slowest = std::min(trace.slowest, (p - previous) / (t - previous_t));
                trace.fastest = std::max(trace.fastest, (p - previous) / (t - previous_t));
            }
        }
        if (t >= warm_up) trace.worst_off = std::max(trace.worst_off, std::fabs(p - device.heard_at(t)));
        previous = p;
        previous_t = t;
    }
    return trace;
}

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

// Reports that come early or late never move the answer back, never hold it still and
// never make it step: it keeps running at the device's pace, its speed changed by no
// more than the slew. A single report moves it by at most its share of the report's
// error (a quarter when early, a tenth when late).
TEST(HeardPosition, JitteryReportsNeitherStepNorHold) {
    struct Case {
        const char* name;
        std::function<double(int)> shift;
        double within_ms;
    };
    const Case cases[] = {
        {"on time", [](int) { return 0.0; }, 0.01},
        {"late by up to 5 ms", [](int k) { return double(k * 7 % 6); }, 2.5},
        {"early and late by up to 3 ms", [](int k) { return double(k * 5 % 7) - 3.0; }, 2.0},
        {"one report 15 ms late", [](int k) { return k == 40 ? 15.0 : 0.0; }, 1.5},
        {"one report 12 ms early", [](int k) { return k == 40 ? -12.0 : 0.0; }, 3.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Device device;
        device.shift = c.shift;
        // Frames a little over 2 ms apart, and a reader at 60 frames per second.
        for (double step : {2.1, 16.7}) {
            const Trace trace = play(device, step, 3000.0, 300.0);
            EXPECT_EQ(trace.backwards, 0);
            EXPECT_EQ(trace.repeats, 0);
            EXPECT_LE(trace.worst_off, c.within_ms) << "step " << step;
            EXPECT_GE(trace.slowest, 0.95) << "step " << step;
            EXPECT_LE(trace.fastest, 1.05) << "step " << step;
        }
    }
}

// An output whose clock runs 3 % slow or fast against the counter: the answer learns
// its pace and follows it within a fraction of a millisecond, without a sawtooth.
TEST(HeardPosition, FollowsAnOutputThatDriftsFromTheCounter) {
    for (double rate : {0.97, 1.03}) {
        SCOPED_TRACE(rate);
        Device device;
        device.rate = rate;
        const Trace trace = play(device, 4.0, 4000.0, 1000.0);
        EXPECT_EQ(trace.backwards, 0);
        EXPECT_EQ(trace.repeats, 0);
        EXPECT_LE(trace.worst_off, 0.2);
        EXPECT_NEAR(trace.slowest, rate, 0.01);
        EXPECT_NEAR(trace.fastest, rate, 0.01);
    }
}

// Breaks in the sound: a device that stops for a while holds the answer at the frames
// it was given (no further) and is followed again at once when it goes on; one that
// jumps ahead is followed by a jump, not by seconds of hurrying.
TEST(HeardPosition, BreaksInTheSoundAreFollowedAtOnce) {
    {
        SCOPED_TRACE("a 300 ms stall");
        Device device;
        device.pause_at = 1000.0;
        device.pause_ms = 300.0;
        platform::HeardPosition heard(config());
        int next = 1;
        double previous = 0.0, worst_after = 0.0;
        for (double t = 0.0; t <= 2500.0; t += 5.0) {
            device.report_until(heard, next, t);
            const double p = heard.position_ms(at_ms(t));
            EXPECT_GE(p, previous);
            // Never beyond what was handed over: the stall began at 1000 ms, with two
            // buffers in the device.
            if (t < 1300.0) {
                EXPECT_LE(p, 1040.0);
            }
            if (t >= 1400.0) worst_after = std::max(worst_after, std::fabs(p - device.heard_at(t)));
            previous = p;
        }
        EXPECT_LE(worst_after, 1.0);
    }
    {
        SCOPED_TRACE("80 ms skipped");
        Device device;
        device.skip_at = 1000.0;
        device.skip_ms = 80.0;
        platform::HeardPosition heard(config());
        int next = 1;
        double previous = 0.0, worst_after = 0.0;
        for (double t = 0.0; t <= 2000.0; t += 5.0) {
            device.report_until(heard, next, t);
            const double p = heard.position_ms(at_ms(t));
            EXPECT_GE(p, previous);
            if (t >= 1000.0 + 30.0) worst_after = std::max(worst_after, std::fabs(p - device.heard_at(t)));
            previous = p;
        }
        EXPECT_LE(worst_after, 1.0);
    }
}
