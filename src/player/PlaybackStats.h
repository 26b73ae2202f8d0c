#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/Music.h"

namespace player {

// How a run played: frame times, and how the demo time followed the music heard.
struct PlaybackFigures {
    int32_t frames = 0;
    double mean_frame_ms = 0.0;   // between consecutive frames
    double worst_frame_ms = 0.0;
    int32_t music_frames = 0;     // frames timed by the playing music
    // Over the music frames: the largest |demo time - heard position| in milliseconds,
    // the heard position being the smooth one (see PlaybackStats::smooth_heard_ms)...
    double worst_offset_ms = 0.0;
    // ... and the one the reports give, straight from one report to the next.
    double worst_offset_reports_ms = 0.0;
    int32_t backwards = 0;        // frames whose demo time was less than the frame before
    int32_t repeats = 0;          // frames >= 2 ms after the one before with the same time
    // Frames timed by the music before its first buffer was heard: they wait at time 0
    // and count neither as repeats nor in the offset.
    int32_t before_sound = 0;
    // The output itself: the longest wait from one report to the next beyond the length
    // of the sound handed over between them. A sound card's reports come late when the
    // audio thread runs late; with SDL's dummy and disk drivers, whose "device" is that
    // thread sleeping, the sound itself is then late by as much, and no clock that never
    // steps can stay within less of what is heard.
    double worst_output_late_ms = 0.0;
};

// Collects one record per drawn frame and, after the run, the output's reports.
class PlaybackStats {
public:
    // `counter` is the high-resolution counter when the time was taken; `ticks` the
    // frame's demo time and `ms` the milliseconds it came from; `on_music` whether the
    // playing music gave them.
    void frame(uint64_t counter, int32_t ticks, double ms, bool on_music);
    void set_mix_log(std::vector<platform::MixReport> log, int frequency);

    PlaybackFigures figures(uint64_t counter_frequency) const;
    // The figures as lines for people.
    static std::string text(const PlaybackFigures& f);
    // A line saying how swaps were paced: `interval` as GLContext::swap_interval_in_effect
    // answers it.
    static std::string swap_text(int interval);

    // The heard position in milliseconds at `counter` as the reports give it: from the
    // report before to the report after in a straight line (0 without reports). It
    // bends at every report that came late.
    double heard_ms(uint64_t counter, uint64_t counter_frequency) const;
    // The heard position of a device that plays at a steady rate: the least-squares
    // line through the reports of the second around `counter` (half a second either
    // side), so the jitter of single reports does not show. Never beyond the frames
    // handed over by then.
    double smooth_heard_ms(uint64_t counter, uint64_t counter_frequency) const;

private:
    struct Frame {
        uint64_t counter;
        int32_t ticks;
        double ms;
        bool on_music;
    };
    std::vector<Frame> frames_;
    std::vector<platform::MixReport> log_;
    int frequency_ = 0;
};

}  // namespace player
