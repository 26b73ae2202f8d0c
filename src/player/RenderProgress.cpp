#include "player/RenderProgress.h"

#include <unistd.h>

namespace player {

namespace {

// "0:07", "12:34", "1:02:03".
std::string clock_text(double seconds) {
    long s = seconds > 0 ? long(seconds + 0.5) : 0;
    char text[32];
    if (s >= 3600)
        std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", s / 3600, s / 60 % 60, s % 60);
    else
        std::snprintf(text, sizeof text, "%ld:%02ld", s / 60, s % 60);
    return text;
}

}  // namespace

std::string frame_count_text(int32_t count) {
    return std::to_string(count) + (count == 1 ? " frame" : " frames");
}

RenderProgress::RenderProgress(std::string prefix, FILE* out, bool terminal)
    : prefix_(std::move(prefix)), out_(out), terminal_(terminal), start_(std::chrono::steady_clock::now()) {}

bool RenderProgress::stream_is_terminal(FILE* out) { return out && isatty(fileno(out)) == 1; }

void RenderProgress::frame_written(int32_t index, int32_t total, int32_t ticks) {
    using namespace std::chrono;
    const auto now = steady_clock::now();
    const bool last = index + 1 >= total;
    // Redrawing a terminal line costs more than a frame of a small demo takes.
    if (terminal_ && line_open_ && !last && now - last_shown_ < milliseconds(100)) return;
    last_shown_ = now;

    const int32_t done = index + 1;
    // The pace is taken from the first frame on: before it lie the window's opening and
    // the effects' initialisation, which say nothing about the frames to come.
    if (index == 0) start_ = now;
    const double elapsed = duration<double>(now - start_).count();
    char pace[64] = "";
    if (index > 0 && elapsed > 0.0) {
        const double fps = index / elapsed;
        std::snprintf(pace, sizeof pace, ", %.1f frames/s, %s left", fps,
                      clock_text(double(total - done) / fps).c_str());
    }
    char line[256];
    std::snprintf(line, sizeof line, "%s: frame %d of %d at %d ticks%s", prefix_.c_str(), int(done), int(total),
                  int(ticks), pace);
    if (terminal_) {
        // Back to the line's start, the new text, and the rest of the old one erased.
        std::fprintf(out_, "\r%s\033[K", line);
        line_open_ = true;
    } else {
        std::fprintf(out_, "%s\n", line);
    }
    std::fflush(out_);
}

void RenderProgress::finish() {
    if (!line_open_) return;
    std::fputc('\n', out_);
    std::fflush(out_);
    line_open_ = false;
}

}  // namespace player
