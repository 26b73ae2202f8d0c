#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// Sound output and streamed music. Failures are numeric codes in the numbering the
// player's texts are written for:
enum MusicError : int {
    kMusicOk = 0,
    kMusicNotInitialised = 2,
    kMusicOutputInit = 3,     // the audio device cannot be opened
    kMusicPlayFailed = 5,
    kMusicFileNotFound = 9,
    kMusicUnknownFormat = 10,
    kMusicLoadError = 11,
    kMusicInvalidParam = 14,
};

// Starts sound output at 44100 Hz, stereo. False on failure (see music_last_error).
bool music_init();
// The code of the last failure, kMusicOk when the last call succeeded.
int music_last_error();
// What the sound system said when output could not be started; empty otherwise.
std::string music_output_error();
// Stops everything and shuts sound output down.
void music_close();

class MusicStream;

// Opens a music file for streaming (Ogg Vorbis, MP3, FLAC, WAV, tracker modules);
// null on failure. Needs music_init.
MusicStream* music_open(const char* path);
void music_close_stream(MusicStream* stream);
// Plays the stream from its first sample; false on failure.
bool music_play(MusicStream* stream);
// Plays the stream from `start_ms` on (a seek): the heard position starts there. A
// start past the stream's end plays nothing and counts as ended. False on failure.
bool music_play_from(MusicStream* stream, double start_ms);
// The play position in milliseconds: what the listener hears now. It moves smoothly
// with the high-resolution counter between the output's buffers and never goes back
// between two starts of play.
int32_t music_position_ms(MusicStream* stream);
// The same to a fraction of a millisecond.
double music_heard_ms(MusicStream* stream);
// The decoder's position in milliseconds: ahead of what is heard by the output's
// queue, and moving in steps of one buffer.
int32_t music_stream_position_ms(MusicStream* stream);

// One buffer handed to the sound output while music played: the frames handed over
// since the stream started, including this buffer's, and the high-resolution counter
// when it was.
struct MixReport {
    int64_t frames = 0;
    int64_t buffer_frames = 0;
    uint64_t counter = 0;
};
// Keeps the reports of the next played stream, up to `capacity` of them (0 stops
// keeping them), for measuring how well the position follows the sound. Call it while
// music_init holds.
void music_keep_mix_log(size_t capacity);
// The reports kept so far.
std::vector<MixReport> music_mix_log();
// The output's frames per second (0 before music_init).
int music_frequency();
void music_stop(MusicStream* stream);
// True once a started stream has played to its end (or was stopped).
bool music_ended(MusicStream* stream);

}  // namespace platform
