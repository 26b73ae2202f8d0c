/*
 * Formats and prints the preview's status events as single JSON lines. write serialises the line
 * before taking the mutex, so only the print and flush run under the lock, and lines from two
 * threads never interleave. The time and transport helpers read the player's music clock and
 * transport at the moment they are called.
 */
#include "velkaram/StatusLines.h"

#include <cmath>
#include <cstdio>

#include "platform/Music.h"
#include "player/DemoPlayerC.h"
#include "velkaram/BuiltVersion.h"

namespace velkaram {

void StatusLines::write(const json& line) {
    // Turned off, nothing is serialised at all.
    if (!on_) return;
    const std::string text = line.dump();
    std::lock_guard<std::mutex> lock(mutex_);
    std::fprintf(stdout, "%s\n", text.c_str());
    std::fflush(stdout);
}

StatusLines::json StatusLines::time_fields(json line) {
    const double ms = demo_.music().time_ms();
    line["time"] = demo_.transport().ticks_of_ms(ms);
    // Rounded to three decimals the same way round3 does; for example, 1234.56789 becomes
    // 1234.568.
    line["time_ms"] = std::round(ms * 1000.0) / 1000.0;
    platform::MusicStream* stream = demo_.music().stream();
    if (demo_.music().playing() && stream)
        line["music_ms"] = platform::music_stream_position_ms(stream);
    else
        line["music_ms"] = nullptr;
    return line;
}

void StatusLines::transport_events() {
    // Counts are compared rather than flags, so two loops taken between frames still give a single
    // "seek" line.
    if (demo_.music().loops_taken() != loops_seen_) {
        loops_seen_ = demo_.music().loops_taken();
        write(time_fields({{"event", "seek"}, {"by", "loop"}}));
    }
    const bool held = demo_.transport().held_at_end();
    if (held && !end_reported_) {
        end_reported_ = true;
        write(time_fields({{"event", "end"}}));
    }
    // Resetting once the hold ends lets a later arrival at the end be reported again.
    if (!held) end_reported_ = false;
}

StatusLines::json StatusLines::error_status(const BuiltVersion& b) {
    json line = {{"event", "error"}, {"message", b.error_line()}, {"build_ms", round3(b.build_ms)}};
    // The "message" key is always present; the structured location keys come only when b.message
    // is empty.
    if (b.message.empty()) {
        line["file"] = b.error.file;
        line["line"] = b.error.line;
        line["path"] = b.error.path;
        line["reason"] = b.error.reason;
    }
    return line;
}

void StatusLines::music_fields(json& line, const std::string& music, const std::string& note) {
    line["music"] = music.empty() ? json(nullptr) : json(music);
    if (!note.empty()) line["music_note"] = note;
}

double StatusLines::round3(double v) { return std::round(v * 1000.0) / 1000.0; }

}  // namespace velkaram
