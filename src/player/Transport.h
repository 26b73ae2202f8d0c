#pragma once

#include <cstdint>
#include <functional>

namespace player {

class MusicClock;

// The demo time of a run, which the run loop asks for once a frame, and what steers it.
// Left alone it is the player's plain clock: the music's heard position, or the clock
// when no music plays, in ticks, and the run ends at the scene's length. A frame clock
// replaces both (fixed-step rendering); seek, pause, loop and hold are for a run that
// someone steers (the preview). It knows nothing of devices or documents: the run loop
// gives it the scene's length, and the player the tick factor of the playing document.
class Transport {
public:
    // `music` is the player's, which outlives the transport.
    explicit Transport(MusicClock& music) : music_(music) {}
    Transport(const Transport&) = delete;
    Transport& operator=(const Transport&) = delete;

    // Ticks per millisecond x 1000 of the playing document; 0 or below plays too (the
    // first frame stands, or the time runs back from 0).
    void set_tick_factor(double factor) { tick_factor_ = factor; }
    double tick_factor() const { return tick_factor_; }
    // Milliseconds of the clock for a time in ticks, and back; without a rate 0 ms.
    double ms_of_ticks(double ticks) const;
    int32_t ticks_of_ms(double ms) const;

    // Gives every frame's demo time in ticks directly, one call per frame, instead of
    // the music or the clock. A run on a frame clock plays no music, since its frames do
    // not follow real time. Null restores the clock.
    void set_frame_clock(std::function<int32_t()> ticks) { frame_clock_ = std::move(ticks); }
    bool on_frame_clock() const { return bool(frame_clock_); }
    // The demo time of now in ticks: the milliseconds x tick factor x 0.001, truncated
    // towards zero (held to the 32-bit range), or what the frame clock answers.
    int32_t current_time();

    // One frame's time, as the run loop draws it.
    struct Frame {
        bool ends = false;      // the run ends instead of drawing
        int32_t time = 0;       // the demo time to draw, in ticks
        uint64_t taken = 0;     // the performance counter just before the time was read
        double ms = 0.0;        // the clock's milliseconds it came from; 0 on a frame clock
        bool on_music = false;  // the music gave it
    };
    // Called at a run's start: nothing is held.
    void begin_run() { held_at_end_ = false; }
    // The next frame's time for a scene `end` ticks long. At or past the end the run
    // ends, unless it holds its last frame. While paused on the clock it first waits a
    // little: a paused run only redraws for reloads and overlays.
    Frame next_frame(int32_t end);

    // A seek moves the music with the picture; a seek from the held last frame plays on.
    void seek(int32_t ticks);
    void set_paused(bool paused);
    bool paused() const;
    // Plays [start, end) over and over, the music with it; start >= end ends the loop.
    void set_loop(int32_t start, int32_t end);
    // At the scene's end, hold its last frame (the clock paused) instead of ending the
    // run. Never on a frame clock, whose end is the run's.
    void set_hold_at_end(bool hold) { hold_at_end_ = hold; }
    bool held_at_end() const { return held_at_end_; }

private:
    MusicClock& music_;
    double tick_factor_ = 0.0;
    std::function<int32_t()> frame_clock_;
    bool hold_at_end_ = false;
    bool held_at_end_ = false;
    double last_ms_ = 0.0;  // the milliseconds the last current_time came from
};

}  // namespace player
