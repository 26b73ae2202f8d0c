#include "platform/Music.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include "platform/HeardPosition.h"

namespace platform {

class MusicStream {
public:
    Mix_Music* music = nullptr;
};

namespace {

int g_error = kMusicOk;
std::string g_output_error;
bool g_open = false;
// Frames handed to the output since the stream started: what the heard position and
// the decoders that cannot tell their position count on. Written on the audio thread.
std::atomic<int64_t> g_frames{0};
int g_frequency = 44100;
int g_bytes_per_frame = 4;
HeardPosition g_heard;
// Where the last start of play began in the stream: the heard position counts the
// frames handed over since then.
double g_start_ms = 0.0;

// The optional log of every report, for measuring: fixed capacity, filled by the audio
// thread without allocating.
std::unique_ptr<MixReport[]> g_log;
size_t g_log_capacity = 0;
std::atomic<size_t> g_log_size{0};

void count_frames(void*, Uint8*, int len) {
    if (!Mix_PlayingMusic()) return;
    // The buffer just mixed is the device's whole buffer, as the output granted it; it
    // waits behind the one playing, so what is heard lags the count by it.
    const int64_t buffer = len / g_bytes_per_frame;
    const int64_t total = g_frames.fetch_add(buffer) + buffer;
    const uint64_t now = SDL_GetPerformanceCounter();
    g_heard.mixed(total, buffer, now);
    const size_t n = g_log_size.load(std::memory_order_relaxed);
    if (n < g_log_capacity) {
        g_log[n] = MixReport{total, buffer, now};
        g_log_size.store(n + 1, std::memory_order_release);
    }
}

HeardPosition::Config heard_config() {
    HeardPosition::Config c;
    c.frequency = g_frequency > 0 ? g_frequency : 44100;
    c.counter_frequency = SDL_GetPerformanceFrequency();
    return c;
}

bool file_exists(const char* path) {
    if (FILE* f = std::fopen(path, "rb")) {
        std::fclose(f);
        return true;
    }
    return false;
}

}  // namespace

bool music_init() {
    if (g_open) {
        g_error = kMusicOk;
        return true;
    }
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        g_error = kMusicOutputInit;
        g_output_error = SDL_GetError();
        return false;
    }
    if (Mix_OpenAudio(44100, AUDIO_S16SYS, 2, 2048) != 0) {
        g_output_error = Mix_GetError();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        g_error = kMusicOutputInit;
        return false;
    }
    g_output_error.clear();
    Uint16 format = AUDIO_S16SYS;
    int channels = 2;
    Mix_QuerySpec(&g_frequency, &format, &channels);
    g_bytes_per_frame = channels * int(SDL_AUDIO_BITSIZE(format) / 8);
    if (g_bytes_per_frame <= 0) g_bytes_per_frame = 4;
    Mix_Init(MIX_INIT_OGG | MIX_INIT_MP3 | MIX_INIT_FLAC | MIX_INIT_MOD);
    Mix_SetPostMix(count_frames, nullptr);
    g_open = true;
    g_error = kMusicOk;
    return true;
}

int music_last_error() { return g_error; }

std::string music_output_error() { return g_output_error; }

int music_frequency() { return g_open ? g_frequency : 0; }

void music_close() {
    if (!g_open) return;
    Mix_HaltMusic();
    Mix_SetPostMix(nullptr, nullptr);
    Mix_CloseAudio();
    Mix_Quit();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    g_open = false;
}

MusicStream* music_open(const char* path) {
    if (!g_open) {
        g_error = kMusicNotInitialised;
        return nullptr;
    }
    if (!path || !*path) {
        g_error = kMusicInvalidParam;
        return nullptr;
    }
    if (!file_exists(path)) {
        g_error = kMusicFileNotFound;
        return nullptr;
    }
    Mix_Music* music = Mix_LoadMUS(path);
    if (!music) {
        // The file is there, so the decoders did not recognise it.
        g_error = kMusicUnknownFormat;
        return nullptr;
    }
    auto* stream = new MusicStream;
    stream->music = music;
    g_error = kMusicOk;
    return stream;
}

void music_close_stream(MusicStream* stream) {
    if (!stream) return;
    if (Mix_PlayingMusic()) Mix_HaltMusic();
    Mix_FreeMusic(stream->music);
    delete stream;
}

bool music_play(MusicStream* stream) { return music_play_from(stream, 0.0); }

bool music_play_from(MusicStream* stream, double start_ms) {
    if (!stream || !(start_ms >= 0.0)) {
        g_error = kMusicInvalidParam;
        return false;
    }
    // The count restarts for the new start; the old stream's buffers still queued are
    // not counted, since the callback sees the music halted until play begins again.
    if (Mix_PlayingMusic()) Mix_HaltMusic();
    SDL_LockAudio();
    g_frames = 0;
    g_heard.reset(heard_config());
    g_start_ms = start_ms;
    g_log_size.store(0);
    SDL_UnlockAudio();
    // Started at the position in one call, so that no buffer from the start is mixed
    // before the seek.
    const int played = start_ms > 0.0 ? Mix_FadeInMusicPos(stream->music, 1, 0, start_ms / 1000.0)
                                      : Mix_PlayMusic(stream->music, 1);
    if (played != 0) {
        g_error = kMusicPlayFailed;
        return false;
    }
    g_error = kMusicOk;
    return true;
}

double music_heard_ms(MusicStream* stream) {
    if (!stream) return 0.0;
    return g_start_ms + g_heard.position_ms(SDL_GetPerformanceCounter());
}

int32_t music_position_ms(MusicStream* stream) { return int32_t(std::floor(music_heard_ms(stream))); }

int32_t music_stream_position_ms(MusicStream* stream) {
    if (!stream) return 0;
    double seconds = Mix_GetMusicPosition(stream->music);
    if (seconds >= 0.0) return int32_t(std::floor(seconds * 1000.0));
    return int32_t(g_start_ms) + int32_t(g_frames.load() * 1000 / (g_frequency > 0 ? g_frequency : 44100));
}

void music_keep_mix_log(size_t capacity) {
    SDL_LockAudio();
    g_log.reset(capacity ? new MixReport[capacity] : nullptr);
    g_log_capacity = capacity;
    g_log_size.store(0);
    SDL_UnlockAudio();
}

std::vector<MixReport> music_mix_log() {
    const size_t n = g_log_size.load(std::memory_order_acquire);
    return std::vector<MixReport>(g_log.get(), g_log.get() + n);
}

bool music_ended(MusicStream* stream) { return !stream || !Mix_PlayingMusic(); }

void music_stop(MusicStream* stream) {
    if (stream && Mix_PlayingMusic()) Mix_HaltMusic();
}

}  // namespace platform
