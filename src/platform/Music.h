#pragma once

#include <cstdint>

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
// Stops everything and shuts sound output down.
void music_close();

class MusicStream;

// Opens a music file for streaming (Ogg Vorbis, MP3, FLAC, WAV, tracker modules);
// null on failure. Needs music_init.
MusicStream* music_open(const char* path);
void music_close_stream(MusicStream* stream);
// Plays the stream from its first sample; false on failure.
bool music_play(MusicStream* stream);
// The play position in milliseconds (what has been handed to the sound output).
int32_t music_position_ms(MusicStream* stream);
void music_stop(MusicStream* stream);
// True once a started stream has played to its end (or was stopped).
bool music_ended(MusicStream* stream);

}  // namespace platform
