#include "player/Transport.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <thread>

#include "platform/Clock.h"
#include "player/MusicClock.h"

namespace player {

namespace {

// Truncates towards zero into the 32-bit tick range. A clock that has run for weeks,
// or a huge tempo, gives times past the range: they stay at its ends instead of
// wrapping into the past.
int32_t ticks_of(double ticks) {
    if (std::isnan(ticks)) return 0;
    if (ticks >= 2147483647.0) return INT32_MAX;
    if (ticks <= -2147483648.0) return INT32_MIN;
    return int32_t(ticks);
}

// A paused run redraws its frame for reloads and overlays, but needs no more than this
// many frames a second, and the machine is often shared.
constexpr int kPausedFrameMs = 15;

}  // namespace

double Transport::ms_of_ticks(double ticks) const {
    return tick_factor_ > 0.0 ? ticks * 1000.0 / tick_factor_ : 0.0;
}

int32_t Transport::ticks_of_ms(double ms) const { return ticks_of(ms * tick_factor_ * 0.001); }

int32_t Transport::current_time() {
    if (frame_clock_) return frame_clock_();
    // With the fraction of a millisecond the heard position has: frames a little under
    // a millisecond apart still get their own time.
    last_ms_ = music_.time_ms();
    return ticks_of(last_ms_ * tick_factor_ * 0.001);
}

Transport::Frame Transport::next_frame(int32_t end) {
    if (music_.paused() && !frame_clock_) std::this_thread::sleep_for(std::chrono::milliseconds(kPausedFrameMs));
    Frame frame;
    frame.on_music = music_.playing() && !frame_clock_;
    frame.taken = platform::performance_counter();
    frame.time = current_time();
    if (frame.time >= end) {
        if (!hold_at_end_ || frame_clock_) {
            frame.ends = true;
            return frame;
        }
        // Half a tick before the end, so that the held time is the last tick drawn.
        if (!held_at_end_) {
            music_.pause();
            music_.seek(ms_of_ticks(end > 0 ? double(end) - 0.5 : 0.0));
            held_at_end_ = true;
        }
        frame.time = std::max(end - 1, 0);
    }
    frame.ms = frame_clock_ ? 0.0 : last_ms_;
    return frame;
}

void Transport::seek(int32_t ticks) {
    music_.seek(ms_of_ticks(std::max(ticks, 0)));
    if (held_at_end_) {
        held_at_end_ = false;
        music_.resume();
    }
}

void Transport::set_paused(bool paused) {
    held_at_end_ = false;
    if (paused)
        music_.pause();
    else
        music_.resume();
}

bool Transport::paused() const { return music_.paused(); }

void Transport::set_loop(int32_t start, int32_t end) {
    if (start < end)
        music_.set_loop(ms_of_ticks(std::max(start, 0)), ms_of_ticks(end));
    else
        music_.clear_loop();
}

}  // namespace player
