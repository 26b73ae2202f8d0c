/*
 * Turns either the heard position of a sound stream or a wrapping millisecond clock into demo
 * time, and finds and opens the music file that feeds it. open_music starts sound output and opens
 * the first path from music_file_candidates that opens. start_clock then either plays the stream
 * or records when the clock started. Every read goes through time_ms, which applies the loop and
 * asks running_ms; running_ms hands the time over to the clock when the stream ends, and seek does
 * the same when the stream cannot play. pause, resume and seek share the paused, playing and
 * handed-over flags, so each of them sets the flags that the others read.
 */
#include "player/MusicClock.h"

#include <cerrno>
#include <algorithm>
#include <climits>
#include <cstdio>
#include <cmath>

#include "platform/Clock.h"
#include "platform/Music.h"
#include "ui/MessageBox.h"

namespace player {

int32_t clock_ms() {
    double ms = double(platform::performance_counter()) / double(platform::performance_frequency()) * 1000.0;
    // Truncate towards zero, then keep the low 32 bits: a counter that has run for
    // weeks must wrap, not overflow.
    return int32_t(uint32_t(uint64_t(std::trunc(ms))));
}

const char* music_error_text(int code) {
    static const char* const texts[] = {
        "No errors",
        "Cannot call this command after FSOUND_Init.  Call FSOUND_Close first.",
        "This command failed because FSOUND_Init was not called",
        "Error initializing output device.",
        "The output device is already in use and cannot be reused.",
        "Playing the sound failed.",
        "Soundcard does not support the features needed for this soundsystem (16bit stereo output)",
        "Error setting cooperative level for hardware.",
        "Error creating hardware sound buffer.",
        "File not found",
        "Unknown file format",
        "Error loading file",
        "Not enough memory ",
        "The version number of this file format is not supported",
        "An invalid parameter was passed to this function",
        "Tried to use an EAX command on a non EAX enabled channel or output.",
        "Tried to use an advanced EAX2 command on a non EAX2 enabled channel or output.",
        "Failed to allocate a new channel",
        "Recording not supported on this device",
        "Required Mediaplayer codec is not installed",
    };
    // The table has 20 entries, so codes 0 to 19 get their text and any other code, negative ones
    // included, gets the fallback.
    if (code < 0 || code >= int(sizeof texts / sizeof texts[0])) return "Unknown error";
    return texts[code];
}

std::vector<std::string> music_file_candidates(const std::string& file_name, const std::string& folder) {
    std::vector<std::string> paths;
    if (file_name.empty()) return paths;
    auto in_folder = [&folder](const std::string& name) {
        // An empty folder means the current folder, and a name that starts with "/" is already
        // absolute, so both stay as given; name is never empty here because both callers check it
        // first.
        if (folder.empty() || name[0] == '/') return name;
        return folder.back() == '/' ? folder + name : folder + "/" + name;
    };
    // The last backslash, slash or drive colon splits off the bare name: "music\song.xm" with
    // folder "/demos" gives "/demos/music\song.xm", "/demos/song.xm", "music\song.xm" and
    // "song.xm", in that order.
    const size_t cut = file_name.find_last_of("\\/:");
    const std::string bare = cut == std::string::npos ? file_name : file_name.substr(cut + 1);
    auto add = [&paths](const std::string& path) {
        // Repeats are dropped, so with an empty folder and a name without separators the list
        // holds that name once.
        if (std::find(paths.begin(), paths.end(), path) == paths.end()) paths.push_back(path);
    };
    add(in_folder(file_name));
    if (!bare.empty()) add(in_folder(bare));
    // Then the current folder, as a player that knows no demo folder looks.
    add(file_name);
    if (!bare.empty()) add(bare);
    return paths;
}

MusicClock::~MusicClock() { shutdown(); }

bool MusicClock::open_music(const std::string& file_name, const std::string& folder) {
    // On failure music_on_ stays false, so start_clock runs on the clock and shutdown does
    // nothing.
    if (!platform::music_init()) {
        ui::message_box("FMOD Error", music_error_text(platform::music_last_error()), ui::Icon::kError);
        // The box cannot say what a machine without sound needs to play the demo.
        std::fprintf(stderr, "%s: no sound output (%s); the demo plays on the clock. SDL_AUDIODRIVER=dummy plays it "
                     "without sound and without this message\n", program_invocation_short_name,
                     platform::music_output_error().c_str());
        music_on_ = false;
        return false;
    }
    music_on_ = true;
    // When no music is named, sound output is on and the answer is true, but there is no stream,
    // so start_clock starts the clock.
    if (file_name.empty()) return true;
    // A second call closes the stream opened by the first before it opens another.
    if (stream_) {
        platform::music_close_stream(stream_);
        stream_ = nullptr;
    }
    const std::vector<std::string> candidates = music_file_candidates(file_name, folder);
    // The first candidate that opens is kept, and the ones after it are not tried.
    for (const std::string& path : candidates)
        if ((stream_ = platform::music_open(path.c_str()))) return true;
    std::string tried;
    for (const std::string& path : candidates) tried += (tried.empty() ? "\"" : ", \"") + path + "\"";
    std::fprintf(stderr, "%s: the music file \"%s\" that the document names could not be opened (looked for %s); "
                 "playing on the clock\n", ui::program_name(), file_name.c_str(), tried.c_str());
    return false;
}

void MusicClock::start_clock() {
    const bool played = music_on_ && stream_ && platform::music_play(stream_);
    // An injected source counts as playing even when no stream started.
    playing_ = played || (source_.position_ms && source_.ended);
    handed_over_ = false;
    paused_ = false;
    // start_time_ is only set when the clock gives the time; running_ms measures from it.
    if (!playing_) start_time_ = now();
}

double MusicClock::time_ms() {
    if (paused_) return paused_ms_;
    const double ms = running_ms();
    // Example: with a loop from 1000 to 5000 ms, a read at 5003 ms counts one loop, seeks to 1000
    // and answers the position just after the seek, about 1000 ms.
    if (loop_ && ms >= loop_end_ms_) {
        ++loops_taken_;
        seek(loop_start_ms_);
        return running_ms();
    }
    return ms;
}

void MusicClock::seek(double ms) {
    // The negated test also turns NaN, which fails every comparison, into 0.
    if (!(ms >= 0.0)) ms = 0.0;
    if (paused_) {
        paused_ms_ = ms;
        return;
    }
    // An injected source cannot be moved: from a seek on, the clock gives the time.
    const bool injected = source_.position_ms && source_.ended;
    // When a source is injected, or the stream cannot play from ms (no sound, no stream, past its
    // end), the clock takes over from ms below.
    playing_ = !injected && music_on_ && stream_ && platform::music_play_from(stream_, ms);
    if (playing_) {
        handed_over_ = false;
        return;
    }
    handed_over_ = true;
    handed_ms_ = ms;
    handed_clock_ = now();
}

void MusicClock::pause() {
    if (paused_) return;
    // The time is read before paused_ is set, because once the flag is on time_ms answers the
    // stored paused time.
    paused_ms_ = time_ms();
    paused_ = true;
    if (playing_ && stream_) platform::music_stop(stream_);
    playing_ = false;
}

void MusicClock::resume() {
    if (!paused_) return;
    // The flag is cleared first, because while paused seek would only store the time and would not
    // restart the stream or the clock.
    paused_ = false;
    seek(paused_ms_);
}

void MusicClock::set_loop(double start_ms, double end_ms) {
    // Both ends are stored even when the loop is refused; start 2000 with end 1000 leaves loop_
    // false.
    loop_ = start_ms >= 0.0 && end_ms > start_ms;
    loop_start_ms_ = start_ms;
    loop_end_ms_ = end_ms;
}

double MusicClock::running_ms() {
    if (playing_) {
        const bool injected = source_.position_ms && source_.ended;
        // The ended test comes after the position is read, so the clock carries on from the last
        // position heard.
        const double position = injected ? source_.position_ms() : platform::music_heard_ms(stream_);
        if (!(injected ? source_.ended() : platform::music_ended(stream_))) return position;
        // The scene is longer than its music: go on from where the stream stopped, on
        // the clock, rather than stand still at its end.
        playing_ = false;
        handed_over_ = true;
        handed_ms_ = position;
        handed_clock_ = now();
        return position;
    }
    // Subtracting as unsigned 32-bit values and reading the result as signed keeps the difference
    // right across a wrap: a start of 2147483632 and a wrapped now of -2147483632 give 32 ms.
    if (handed_over_) return handed_ms_ + double(int32_t(uint32_t(now()) - uint32_t(handed_clock_)));
    return double(int32_t(uint32_t(now()) - uint32_t(start_time_)));
}

int32_t MusicClock::get_time_ms() {
    // The clock's own answers are whole; the heard position's are truncated like them.
    const double ms = std::trunc(time_ms());
    // Out-of-range values clamp: 3e9 gives INT32_MAX, 1234.9 gives 1234, and -0.4 gives 0.
    return ms >= 2147483647.0 ? INT32_MAX : ms <= -2147483648.0 ? INT32_MIN : int32_t(ms);
}

void MusicClock::stop_music() {
    // The stream is stopped but stays open, so a later start_clock can play it again.
    if (stream_) platform::music_stop(stream_);
    playing_ = false;
    handed_over_ = false;
    paused_ = false;
}

void MusicClock::close_stream() {
    // Sound output stays on; only the stream goes.
    if (stream_) platform::music_close_stream(stream_);
    stream_ = nullptr;
    playing_ = false;
}

void MusicClock::shutdown() {
    // Does nothing when sound output never started, so the destructor's call is harmless after a
    // failed open_music or an earlier shutdown.
    if (!music_on_) return;
    if (stream_) {
        platform::music_close_stream(stream_);
        stream_ = nullptr;
    }
    playing_ = false;
    platform::music_close();
    music_on_ = false;
}

}  // namespace player
