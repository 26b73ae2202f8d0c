/*
 * Judges a finished run: how evenly its frames were drawn, and how far each frame's demo time
 * stood from the sound the output had played. frame records the counter, ticks and milliseconds of
 * every drawn frame, and set_mix_log supplies the output's reports, which must be in ascending
 * counter order for the binary searches. heard_ms interpolates between neighbouring reports, and
 * smooth_heard_ms fits a line through about a second of them. figures compares both with the
 * recorded frames and measures how late the output itself ran, and text and swap_text turn the
 * results into lines.
 */
#include "player/PlaybackStats.h"

#include "platform/GLContext.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace player {

void PlaybackStats::frame(uint64_t counter, int32_t ticks, double ms, bool on_music) {
    // Frames are kept in call order, and figures treats neighbouring entries as consecutive
    // frames.
    frames_.push_back(Frame{counter, ticks, ms, on_music});
}

void PlaybackStats::set_mix_log(std::vector<platform::MixReport> log, int frequency) {
    log_ = std::move(log);
    // frequency is the output's rate in frames per second; 0 or less makes every heard position 0.
    frequency_ = frequency;
}

double PlaybackStats::heard_ms(uint64_t counter, uint64_t counter_frequency) const {
    if (log_.empty() || frequency_ <= 0 || counter_frequency == 0) return 0.0;
    auto heard_at = [&](const platform::MixReport& r) {
        // A report's heard position is the frames handed over minus the frames still buffered, in
        // milliseconds, and never below 0.
        return std::max(0.0, double(r.frames - r.buffer_frames) * 1000.0 / frequency_);
    };
    auto ms_between = [&](uint64_t from, uint64_t to) {
        return to > from ? double(to - from) * 1000.0 / double(counter_frequency) : 0.0;
    };
    // after is the first report taken later than counter, so the report before it is the latest
    // one at or before counter.
    auto after = std::upper_bound(log_.begin(), log_.end(), counter,
                                  [](uint64_t c, const platform::MixReport& r) { return c < r.counter; });
    if (after == log_.begin()) return 0.0;
    const platform::MixReport& before = *(after - 1);
    // Example at 48000 frames a second and a counter of 1000000 a second: the last report has
    // 52800 frames with 4800 buffered, so 1000 ms were heard; 50 ms later this answers min(1100,
    // 1050) = 1050, and 300 ms later min(1100, 1300) = 1100.
    if (after == log_.end()) {
        // After the last report the device plays out what it holds, and no more.
        return std::min(double(before.frames) * 1000.0 / frequency_,
                        heard_at(before) + ms_between(before.counter, counter));
    }
    // Between two reports the position moves in a straight line: reports 100 ms apart, heard at
    // 900 and 1000 ms, give 950 ms halfway; reports that share a counter give the earlier report's
    // position.
    const double span = ms_between(before.counter, after->counter);
    const double share = span > 0.0 ? ms_between(before.counter, counter) / span : 0.0;
    return heard_at(before) + (heard_at(*after) - heard_at(before)) * share;
}

double PlaybackStats::smooth_heard_ms(uint64_t counter, uint64_t counter_frequency) const {
    if (log_.empty() || frequency_ <= 0 || counter_frequency == 0) return 0.0;
    const double freq = double(counter_frequency);
    // Half the counter frequency is half a second in counts, so the window spans a second centred
    // on counter, cut off at 0.
    const uint64_t half = counter_frequency / 2;
    const uint64_t from = counter > half ? counter - half : 0;
    const uint64_t to = counter + half;
    auto first = std::lower_bound(log_.begin(), log_.end(), from,
                                  [](const platform::MixReport& r, uint64_t c) { return r.counter < c; });
    auto last = std::upper_bound(log_.begin(), log_.end(), to,
                                 [](uint64_t c, const platform::MixReport& r) { return c < r.counter; });
    // With fewer than three reports in the window a fitted line says little, so the interpolated
    // answer is used instead.
    if (last - first < 3) return heard_ms(counter, counter_frequency);
    // Times relative to `counter`, in milliseconds: the line's value at 0 is the answer.
    double n = 0.0, mx = 0.0, my = 0.0;
    for (auto r = first; r != last; ++r) {
        n += 1.0;
        // x is measured from counter, so the fitted line's intercept is the answer directly.
        mx += (double(r->counter) - double(counter)) * 1000.0 / freq;
        my += std::max(0.0, double(r->frames - r->buffer_frames) * 1000.0 / frequency_);
    }
    mx /= n;
    my /= n;
    double sxx = 0.0, sxy = 0.0;
    for (auto r = first; r != last; ++r) {
        const double dx = (double(r->counter) - double(counter)) * 1000.0 / freq - mx;
        sxx += dx * dx;
        sxy += dx * (std::max(0.0, double(r->frames - r->buffer_frames) * 1000.0 / frequency_) - my);
    }
    // The intercept is the mean y minus the slope times the mean x; when every report shares one
    // counter, sxx is 0 and the mean heard position is used.
    const double line = sxx > 0.0 ? my - sxy / sxx * mx : my;
    auto after = std::upper_bound(log_.begin(), log_.end(), counter,
                                  [](uint64_t c, const platform::MixReport& r) { return c < r.counter; });
    // Before any report only the floor at 0 applies; after one, the answer cannot pass the frames
    // handed over by the latest report, since the device cannot have played more.
    if (after == log_.begin()) return std::max(0.0, line);
    return std::clamp(line, 0.0, double((after - 1)->frames) * 1000.0 / frequency_);
}

PlaybackFigures PlaybackStats::figures(uint64_t counter_frequency) const {
    PlaybackFigures f;
    f.frames = int32_t(frames_.size());
    double total_ms = 0.0;
    for (size_t i = 0; i < frames_.size(); ++i) {
        const Frame& fr = frames_[i];
        // Until the output has played its first buffer nothing is heard, and the time
        // rightly waits at 0: such frames are counted apart.
        const bool before_sound = fr.on_music && !log_.empty() && fr.counter < log_.front().counter;
        if (before_sound) ++f.before_sound;
        // Both offsets are taken only for music frames after the first report: one against the
        // fitted line, one against the plain interpolation.
        if (fr.on_music && !before_sound) {
            ++f.music_frames;
            f.worst_offset_ms =
                std::max(f.worst_offset_ms, std::fabs(fr.ms - smooth_heard_ms(fr.counter, counter_frequency)));
            f.worst_offset_reports_ms =
                std::max(f.worst_offset_reports_ms, std::fabs(fr.ms - heard_ms(fr.counter, counter_frequency)));
        }
        // The first frame has no gap, and a counter frequency of 0 leaves the gaps and frame times
        // at 0.
        if (i == 0 || counter_frequency == 0) continue;
        const Frame& prev = frames_[i - 1];
        // A counter that did not move forward gives a gap of 0.
        const double gap = fr.counter > prev.counter
                               ? double(fr.counter - prev.counter) * 1000.0 / double(counter_frequency)
                               : 0.0;
        total_ms += gap;
        f.worst_frame_ms = std::max(f.worst_frame_ms, gap);
        if (fr.ticks < prev.ticks) ++f.backwards;
        // A frame that comes 2 ms or more after the last with the same ticks counts as a repeat;
        // short gaps and frames waiting for sound do not.
        if (gap >= 2.0 && fr.ticks == prev.ticks && !before_sound) ++f.repeats;
    }
    // The mean divides by the number of gaps, which is one fewer than the frames.
    if (frames_.size() > 1) f.mean_frame_ms = total_ms / double(frames_.size() - 1);
    if (frequency_ > 0 && counter_frequency > 0) {
        for (size_t i = 1; i < log_.size(); ++i) {
            if (log_[i].counter <= log_[i - 1].counter) continue;
            // Example: reports 130 ms apart that handed over 4800 frames at 48000 a second played
            // 100 ms, so the output was 30 ms late; reports whose counter did not advance are
            // skipped.
            const double waited = double(log_[i].counter - log_[i - 1].counter) * 1000.0 / double(counter_frequency);
            const double played = double(log_[i].frames - log_[i - 1].frames) * 1000.0 / frequency_;
            // The worst value starts at 0, so an output that always kept pace yields 0.
            f.worst_output_late_ms = std::max(f.worst_output_late_ms, waited - played);
        }
    }
    return f;
}

std::string PlaybackStats::text(const PlaybackFigures& f) {
    char buffer[512];
    int n = std::snprintf(buffer, sizeof buffer,
                          "frames drawn: %d\n"
                          "frame time: mean %.2f ms, worst %.2f ms\n"
                          "frames whose time went backwards: %d\n"
                          "frames at least 2 ms after the last with the same time: %d\n",
                          int(f.frames), f.mean_frame_ms, f.worst_frame_ms, int(f.backwards), int(f.repeats));
    // snprintf answers the length it wanted, so the count is clamped to what the buffer holds, and
    // a negative error answer is clamped to 0.
    std::string text(buffer, size_t(std::max(0, std::min(n, int(sizeof buffer) - 1))));
    // The before-sound line appears only when such frames exist.
    if (f.before_sound > 0) {
        char more[128];
        const int m = std::snprintf(more, sizeof more, "frames drawn before the music was heard (at time 0): %d\n",
                                    int(f.before_sound));
        text.append(more, size_t(std::max(0, std::min(m, int(sizeof more) - 1))));
    }
    if (f.music_frames > 0) {
        n = std::snprintf(buffer, sizeof buffer,
                          "largest |demo time - music heard| over %d frames: %.2f ms"
                          " (%.2f ms against the single reports)\n",
                          int(f.music_frames), f.worst_offset_ms, f.worst_offset_reports_ms);
    } else {
        n = std::snprintf(buffer, sizeof buffer, "no frame was timed by music\n");
    }
    text.append(buffer, size_t(std::max(0, std::min(n, int(sizeof buffer) - 1))));
    // The output's lateness is printed only when some frame was timed by music.
    if (f.music_frames > 0) {
        n = std::snprintf(buffer, sizeof buffer, "largest wait for the sound output beyond a buffer's length: %.2f ms\n",
                          f.worst_output_late_ms);
        text.append(buffer, size_t(std::max(0, std::min(n, int(sizeof buffer) - 1))));
    }
    return text;
}

std::string PlaybackStats::swap_text(int interval) {
    switch (interval) {
    // With no context there is no line at all.
    case platform::GLContext::kNoContext:
        return "";
    case -1:
        return "vertical sync: adaptive\n";
    case 0:
        return "vertical sync: off\n";
    case platform::GLContext::kSwapRefused:
        return "vertical sync: as the driver has it (it takes no swap interval)\n";
    // Any other value is printed as the number of blanks per swap.
    default:
        return "vertical sync: on, every " + std::to_string(interval) + " blank(s)\n";
    }
}

}  // namespace player
