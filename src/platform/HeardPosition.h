#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

namespace platform {

// The position of the music the listener hears now, in milliseconds.
//
// The sound output reports, after each buffer it mixed, how many frames it has handed
// to the device in all and when (the high-resolution counter). What is heard at that
// moment lags the count by what the device still holds queued.
//
// The reports themselves are noisy: the audio thread runs when the scheduler lets it,
// and a sound server asks for buffers when it likes, so single reports come early or
// late by several milliseconds. The reader therefore keeps a model of the device's own
// clock - an anchor (a heard position and the counter when it was heard) and the rate
// at which the device plays against the counter - and each report moves the anchor by
// a share of its difference from the model: a larger share when the report says more
// is heard than the model believes (a report cannot come before the device asked for
// its buffer, unless a sound server asked early), a small one when it says less (most
// likely it came late). One report's jitter moves the model little, and a device that
// really slipped is followed within a few reports. The rate is the least-squares slope
// over the last few seconds of reports, so an output whose clock runs a few percent off
// the counter is followed without a sawtooth.
//
// The answer runs on the counter at the model's rate and converges on the model by
// changing its speed by at most `slew` (a few percent), so it neither steps nor holds
// still; it never goes backwards and never passes the frames actually handed to the
// device (a stalled output stops it). A difference beyond `jump_ms` is no jitter but a
// break in the sound (the device stalled or underran and started again): the answer
// jumps forwards to the model at once, or waits for it when it is behind.
//
// `mixed` runs on the audio thread and takes no lock; everything else belongs to the
// thread that reads the position.
class HeardPosition {
public:
    struct Config {
        int frequency = 44100;           // frames per second
        uint64_t counter_frequency = 1;  // counter ticks per second
        double slew = 0.03;              // the largest change of speed while converging
        double jump_ms = 20.0;           // a larger difference is a break, not jitter
        double follow_early = 0.25;      // the share of a report's difference the anchor
        double follow_late = 0.1;        // takes, when it is ahead of the model or behind
    };

    HeardPosition() = default;
    explicit HeardPosition(const Config& config) : config_(config) {}

    // Forgets everything: the position is 0 until the first report. Call it while no
    // report can arrive (with the audio thread locked), or before it starts.
    void reset(const Config& config);
    void reset() { reset(config_); }

    // Audio thread: `total_frames` have been handed to the device by `counter`, the
    // last `queued_frames` of them not yet heard (the buffer just mixed, waiting
    // behind the one playing).
    void mixed(int64_t total_frames, int64_t queued_frames, uint64_t counter);

    // Reader thread: the heard position at `counter`, never less than the last answer.
    double position_ms(uint64_t counter);

    // What the last report alone says is heard at `counter` (no smoothing), 0 before
    // the first report. Never beyond the frames handed over.
    double reported_ms(uint64_t counter) const;

    // The model's rate: milliseconds heard per millisecond of the counter.
    double rate() const { return rate_; }

    const Config& config() const { return config_; }

private:
    struct Report {
        std::atomic<int64_t> frames{0};
        std::atomic<int64_t> queued{0};
        std::atomic<uint64_t> counter{0};
    };
    // The latest report, consistent: two slots, the writer fills the one not published
    // and then publishes it.
    bool latest(int64_t& frames, int64_t& queued, uint64_t& counter, uint64_t& number) const;
    double counter_ms(uint64_t counter) const;
    void take_report(double at_ms, double heard_ms);
    void fit_rate();

    Config config_;
    Report slots_[2];
    std::atomic<uint64_t> published_{0};  // count of reports; the latest is in slot (n - 1) & 1

    // Reader state. Times are the counter in milliseconds.
    uint64_t taken_ = 0;  // the number of the last report taken into the model
    bool anchored_ = false;
    double anchor_at_ = 0.0;
    double anchor_heard_ = 0.0;
    double rate_ = 1.0;
    // The recent reports the rate is fitted to: (time, heard), oldest overwritten.
    static constexpr size_t kFitReports = 64;
    std::array<double, kFitReports> fit_at_{};
    std::array<double, kFitReports> fit_heard_{};
    size_t fit_count_ = 0;
    size_t fit_next_ = 0;
    bool answered_ = false;
    bool broke_ = false;  // the model restarted after a break and was not reached yet
    double last_at_ = 0.0;
    double last_ms_ = 0.0;
};

}  // namespace platform
