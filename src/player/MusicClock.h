#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace platform {
class MusicStream;
}

namespace player {

// The player's clock in milliseconds: the high-resolution counter's seconds x 1000,
// truncated, kept as a wrapping 32-bit value (differences stay right across a wrap).
int32_t clock_ms();

// The text for a sound-system error code ("Unknown error" for codes it does not know).
const char* music_error_text(int code);

// The one place a document's music is looked for, by the player and by every render:
// first the demo's folder (the folder of the program that carries the demo, or of
// the document file; empty for the current folder), then the current folder. In each
// the name as it stands, then its last path component alone, since the document may
// name the file with the folders it had where the demo was made. The paths to try, in
// order, each once.
std::vector<std::string> music_file_candidates(const std::string& file_name, const std::string& folder = "");

// The music of a run and the time it gives: while the stream plays, demo time follows
// the position the listener hears; without music (none named, none found, or no sound
// output) it follows the clock from the moment `start_clock` was called, and after the
// music has played out it goes on on the clock from the last position heard.
class MusicClock {
public:
    MusicClock() = default;
    ~MusicClock();
    MusicClock(const MusicClock&) = delete;
    MusicClock& operator=(const MusicClock&) = delete;

    // Starts sound output and opens the named file, looked for in `folder` as
    // music_file_candidates says. False when sound output could not start (a "FMOD
    // Error" box has said why) or no stream opened (said on stderr: the run plays on
    // the clock).
    bool open_music(const std::string& file_name, const std::string& folder = "");
    // Plays the stream from its start, or starts the clock.
    void start_clock();
    // Milliseconds since start_clock, truncated.
    int32_t get_time_ms();
    // The same with the fraction of a millisecond that the heard position has (the
    // clock itself counts whole milliseconds). Never less than the answer before,
    // except after a seek or a loop's jump back.
    double time_ms();
    void stop_music();

    // Moves the time to `ms` (0 or more): the stream plays on from there, heard, or
    // the clock goes on from there when the stream has no sound at that point (past its
    // end, or none). While paused it only moves the paused time.
    void seek(double ms);
    // Holds the time where it is, the stream silent, until resume plays on from there.
    void pause();
    void resume();
    bool paused() const { return paused_; }
    // While set (start < end), a time that reaches `end_ms` jumps back to `start_ms`,
    // the stream with it. clear_loop plays on past the end.
    void set_loop(double start_ms, double end_ms);
    void clear_loop() { loop_ = false; }
    bool looping() const { return loop_; }
    // Counts the loop's jumps back, so that a caller can tell one happened.
    int loops_taken() const { return loops_taken_; }
    // Closes the stream and shuts sound output down, when it was started.
    void shutdown();
    // Closes the stream, when one is open; sound output stays on.
    void close_stream();

    bool music_on() const { return music_on_; }
    bool has_stream() const { return stream_ != nullptr; }
    bool playing() const { return playing_; }
    platform::MusicStream* stream() const { return stream_; }

    // What a playing stream answers: its position in milliseconds and whether it has
    // ended.
    struct StreamSource {
        std::function<double()> position_ms;
        std::function<bool()> ended;
    };
    // Replaces what the played stream answers (for measuring and tests): start_clock
    // still plays an open stream, but the time comes from `source`, and with a source
    // the clock counts as playing music even without a stream. Empty restores it.
    void set_stream_source(StreamSource source) { source_ = std::move(source); }

    // Replaces the clock (for fixed-step rendering and tests); null restores it.
    void set_clock_source(std::function<int32_t()> source) { clock_source_ = std::move(source); }

private:
    double running_ms();
    int32_t now() { return clock_source_ ? clock_source_() : clock_ms(); }

    bool music_on_ = false;
    bool playing_ = false;  // the stream was started and gives the time
    platform::MusicStream* stream_ = nullptr;
    int32_t start_time_ = 0;
    // After the music ended: the position it ended at and the clock then. The clock
    // carries on from there, so the fraction of a millisecond is not lost to a step.
    bool handed_over_ = false;
    double handed_ms_ = 0.0;
    int32_t handed_clock_ = 0;
    bool paused_ = false;
    double paused_ms_ = 0.0;
    bool loop_ = false;
    double loop_start_ms_ = 0.0;
    double loop_end_ms_ = 0.0;
    int loops_taken_ = 0;
    std::function<int32_t()> clock_source_;
    StreamSource source_;
};

}  // namespace player
