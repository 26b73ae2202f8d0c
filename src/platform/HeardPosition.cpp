#include "platform/HeardPosition.h"

#include <algorithm>
#include <cmath>

namespace platform {

void HeardPosition::reset(const Config& config) {
    config_ = config;
    for (Report& r : slots_) {
        r.frames.store(0, std::memory_order_relaxed);
        r.queued.store(0, std::memory_order_relaxed);
        r.counter.store(0, std::memory_order_relaxed);
    }
    published_.store(0, std::memory_order_release);
    anchored_ = false;
    anchor_counter_ = 0;
    anchor_ms_ = 0.0;
    last_ms_ = 0.0;
}

void HeardPosition::mixed(int64_t total_frames, int64_t queued_frames, uint64_t counter) {
    const uint64_t n = published_.load(std::memory_order_relaxed);
    Report& slot = slots_[n & 1];
    slot.frames.store(total_frames, std::memory_order_relaxed);
    slot.queued.store(queued_frames, std::memory_order_relaxed);
    slot.counter.store(counter, std::memory_order_relaxed);
    published_.store(n + 1, std::memory_order_release);
}

bool HeardPosition::latest(int64_t& frames, int64_t& queued, uint64_t& counter) const {
    // A reader that was overtaken while reading (the writer came round to the same
    // slot) reads again; reports are buffers apart, so once is nearly always enough.
    for (;;) {
        const uint64_t n = published_.load(std::memory_order_acquire);
        if (n == 0) return false;
        const Report& slot = slots_[(n - 1) & 1];
        frames = slot.frames.load(std::memory_order_relaxed);
        queued = slot.queued.load(std::memory_order_relaxed);
        counter = slot.counter.load(std::memory_order_relaxed);
        std::atomic_thread_fence(std::memory_order_acquire);
        if (published_.load(std::memory_order_relaxed) <= n) return true;
    }
}

double HeardPosition::elapsed_ms(uint64_t from, uint64_t to) const {
    // A counter read on another core can lag a report a little: no negative elapsed.
    if (to <= from || config_.counter_frequency == 0) return 0.0;
    return double(to - from) * 1000.0 / double(config_.counter_frequency);
}

double HeardPosition::reported_ms(uint64_t counter) const {
    int64_t frames = 0;
    int64_t queued = 0;
    uint64_t at = 0;
    if (!latest(frames, queued, at) || config_.frequency <= 0) return 0.0;
    const double handed_ms = double(frames) * 1000.0 / config_.frequency;
    const double heard_then = std::max(0.0, double(frames - queued) * 1000.0 / config_.frequency);
    // The device cannot play what it was not given: when reports stop (the end of the
    // stream, a stalled device) the position stops at the last frame handed over.
    return std::min(handed_ms, heard_then + elapsed_ms(at, counter));
}

double HeardPosition::position_ms(uint64_t counter) {
    if (published_.load(std::memory_order_acquire) == 0) return last_ms_;
    const double reported = reported_ms(counter);
    const double running = anchored_ ? anchor_ms_ + elapsed_ms(anchor_counter_, counter) : reported;
    if (!anchored_ || std::fabs(running - reported) > config_.tolerance_ms) {
        anchored_ = true;
        anchor_counter_ = counter;
        anchor_ms_ = reported;
    }
    const double now = anchor_ms_ + elapsed_ms(anchor_counter_, counter);
    last_ms_ = std::max(last_ms_, now);
    return last_ms_;
}

}  // namespace platform
