#include "platform/HeardPosition.h"

#include <algorithm>
#include <cmath>

namespace platform {

namespace {

// The fitted rate is believed only this far from the nominal one: beyond it the fit
// has seen a break, not a clock.
constexpr double kRateLimit = 0.1;
// Fewer reports than this give no usable slope.
constexpr size_t kMinFitReports = 8;

}  // namespace

void HeardPosition::reset(const Config& config) {
    config_ = config;
    for (Report& r : slots_) {
        r.frames.store(0, std::memory_order_relaxed);
        r.queued.store(0, std::memory_order_relaxed);
        r.counter.store(0, std::memory_order_relaxed);
    }
    published_.store(0, std::memory_order_release);
    taken_ = 0;
    anchored_ = false;
    anchor_at_ = 0.0;
    anchor_heard_ = 0.0;
    rate_ = 1.0;
    fit_count_ = 0;
    fit_next_ = 0;
    answered_ = false;
    broke_ = false;
    last_at_ = 0.0;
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

bool HeardPosition::latest(int64_t& frames, int64_t& queued, uint64_t& counter, uint64_t& number) const {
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
        if (published_.load(std::memory_order_relaxed) <= n) {
            number = n;
            return true;
        }
    }
}

double HeardPosition::counter_ms(uint64_t counter) const {
    if (config_.counter_frequency == 0) return 0.0;
    return double(counter) * 1000.0 / double(config_.counter_frequency);
}

double HeardPosition::reported_ms(uint64_t counter) const {
    int64_t frames = 0;
    int64_t queued = 0;
    uint64_t at = 0;
    uint64_t number = 0;
    if (!latest(frames, queued, at, number) || config_.frequency <= 0) return 0.0;
    const double handed_ms = double(frames) * 1000.0 / config_.frequency;
    const double heard_then = std::max(0.0, double(frames - queued) * 1000.0 / config_.frequency);
    // A counter read on another core can lag a report a little: no negative elapsed.
    const double elapsed = std::max(0.0, counter_ms(counter) - counter_ms(at));
    // The device cannot play what it was not given: when reports stop (the end of the
    // stream, a stalled device) the position stops at the last frame handed over.
    return std::min(handed_ms, heard_then + elapsed);
}

void HeardPosition::fit_rate() {
    if (fit_count_ < kMinFitReports) return;
    // Centred sums: the counter's milliseconds since boot are large, their spread small.
    double mean_at = 0.0, mean_heard = 0.0;
    for (size_t i = 0; i < fit_count_; ++i) {
        mean_at += fit_at_[i];
        mean_heard += fit_heard_[i];
    }
    mean_at /= double(fit_count_);
    mean_heard /= double(fit_count_);
    double sxx = 0.0, sxy = 0.0;
    for (size_t i = 0; i < fit_count_; ++i) {
        const double dx = fit_at_[i] - mean_at;
        sxx += dx * dx;
        sxy += dx * (fit_heard_[i] - mean_heard);
    }
    if (sxx <= 0.0) return;
    rate_ = std::clamp(sxy / sxx, 1.0 - kRateLimit, 1.0 + kRateLimit);
}

void HeardPosition::take_report(double at_ms, double heard_ms) {
    bool restart = !anchored_;
    if (anchored_) {
        // When the model says the report's position was heard: a report after it was
        // late or the device slipped, one before it was early or the model is behind.
        const double due = anchor_at_ + (heard_ms - anchor_heard_) / rate_;
        const double late = at_ms - due;
        if (std::fabs(late) > config_.jump_ms) {
            restart = true;
        } else {
            anchor_at_ = due + (late < 0.0 ? config_.follow_early : config_.follow_late) * late;
            anchor_heard_ = heard_ms;
        }
    }
    if (restart) {
        // A break in the sound: the old reports say nothing about the new run of it.
        anchored_ = true;
        broke_ = true;
        anchor_at_ = at_ms;
        anchor_heard_ = heard_ms;
        fit_count_ = 0;
        fit_next_ = 0;
    }
    fit_at_[fit_next_] = at_ms;
    fit_heard_[fit_next_] = heard_ms;
    fit_next_ = (fit_next_ + 1) % kFitReports;
    fit_count_ = std::min(fit_count_ + 1, kFitReports);
    fit_rate();
}

double HeardPosition::position_ms(uint64_t counter) {
    int64_t frames = 0;
    int64_t queued = 0;
    uint64_t at = 0;
    uint64_t number = 0;
    if (!latest(frames, queued, at, number) || config_.frequency <= 0) return last_ms_;
    // Only the newest report is seen; one that came and went between two reads is
    // lost, which costs the model nothing but a sample.
    if (number != taken_) {
        taken_ = number;
        take_report(counter_ms(at), std::max(0.0, double(frames - queued) * 1000.0 / config_.frequency));
    }
    const double now = counter_ms(counter);
    const double handed_ms = double(frames) * 1000.0 / config_.frequency;
    const double model = std::min(handed_ms, anchor_heard_ + (now - anchor_at_) * rate_);

    double next;
    if (!answered_) {
        next = model;
        answered_ = true;
    } else if (broke_) {
        // After a break the old pace means nothing: jump to the sound when behind it,
        // wait for it when ahead.
        next = std::max(last_ms_, model);
        broke_ = model < last_ms_;
    } else {
        const double elapsed = std::max(0.0, now - last_at_);
        const double running = last_ms_ + elapsed * rate_;
        const double off = model - running;
        if (off > config_.jump_ms) {
            next = model;  // the sound went on without us (a stall of this thread)
        } else if (off < -config_.jump_ms) {
            // The sound stopped or fell far behind: go no further than it, and wait.
            next = std::min(running, model);
        } else {
            const double step = config_.slew * elapsed;
            next = running + std::clamp(off, -step, step);
        }
    }
    last_at_ = now;
    last_ms_ = std::max(last_ms_, std::min(next, handed_ms));
    return last_ms_;
}

}  // namespace platform
