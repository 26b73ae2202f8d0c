#pragma once

#include <atomic>
#include <cstdint>

namespace platform {

// The position of the music the listener hears now, in milliseconds.
//
// The sound output reports, after each buffer it mixed, how many frames it has handed
// to the device in all and when (the high-resolution counter). What is heard at that
// moment lags the count by what the device still holds queued. Between reports the
// position runs on the counter; it is pulled back onto the reports only when the two
// differ by more than the tolerance, so the jitter of the audio thread does not show,
// and it never goes backwards: a report that is behind makes it hold until the
// reports catch up.
//
// `mixed` runs on the audio thread and takes no lock; everything else belongs to the
// thread that reads the position.
class HeardPosition {
public:
    struct Config {
        int frequency = 44100;           // frames per second
        uint64_t counter_frequency = 1;  // counter ticks per second
        double tolerance_ms = 2.0;       // the drift allowed before re-anchoring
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

    const Config& config() const { return config_; }

private:
    struct Report {
        std::atomic<int64_t> frames{0};
        std::atomic<int64_t> queued{0};
        std::atomic<uint64_t> counter{0};
    };
    // The latest report, consistent: two slots, the writer fills the one not published
    // and then publishes it.
    bool latest(int64_t& frames, int64_t& queued, uint64_t& counter) const;
    double elapsed_ms(uint64_t from, uint64_t to) const;

    Config config_;
    Report slots_[2];
    std::atomic<uint64_t> published_{0};  // count of reports; the latest is in slot (n - 1) & 1

    // Reader state.
    bool anchored_ = false;
    uint64_t anchor_counter_ = 0;
    double anchor_ms_ = 0.0;
    double last_ms_ = 0.0;
};

}  // namespace platform
