#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>

namespace player {

// The exit status of a render that SIGINT or SIGTERM stopped: 128 + SIGINT, as shells
// report a program that the signal ended.
constexpr int kInterruptedExitCode = 130;

// "1 frame", "2 frames".
std::string frame_count_text(int32_t count);

// Shows how a render goes, frame by frame: the frame of how many, its time in ticks,
// frames per second so far and the time left at that pace. On a terminal it is one
// line that is rewritten in place (a few times a second at most, and always for the
// last frame); elsewhere (a log, a pipe) every frame gets a line of its own.
class RenderProgress {
public:
    // `prefix` starts every line ("velkaram render"); `terminal` chooses the in-place
    // line (see stream_is_terminal).
    RenderProgress(std::string prefix, FILE* out, bool terminal);
    ~RenderProgress() { finish(); }
    RenderProgress(const RenderProgress&) = delete;
    RenderProgress& operator=(const RenderProgress&) = delete;

    static bool stream_is_terminal(FILE* out);

    // The frame `index` (from 0) of `total` has been written; it shows time `ticks`.
    void frame_written(int32_t index, int32_t total, int32_t ticks);
    // Ends the in-place line so that what follows starts on a line of its own.
    void finish();

private:
    std::string prefix_;
    FILE* out_;
    bool terminal_;
    bool line_open_ = false;
    std::chrono::steady_clock::time_point start_;  // when the first frame was written
    std::chrono::steady_clock::time_point last_shown_;
};

}  // namespace player
