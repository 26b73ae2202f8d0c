// How closely the demo time follows the music heard. Plays a small document of ours
// with a four-second piece of music through the player's run loop, once taking the
// time from the decoder's position (how the player kept time before it followed what
// is heard) and once from the heard position, and prints for each: the largest
// |demo time - heard position|, the frames whose time went backwards and the
// consecutive frames at least 2 ms apart that got the same time. Then the heard
// position alone against a simulated steady device whose reports come late.
//
// Needs a display (run it under xvfb-run) and no sound card: it uses SDL's dummy
// audio driver unless SDL_AUDIODRIVER names another.
//
//   bench_playback [MUSIC_FILE] [SECONDS]

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "demosystem/ChunkWriterC.h"
#include "demosystem/DeviceSetC.h"
#include "demosystem/FileRefListC.h"
#include "document/DocumentLoaderC.h"
#include "document/DocumentSaverC.h"
#include "gldevice/GLDeviceC.h"
#include "model/DemoSceneC.h"
#include "platform/Clock.h"
#include "platform/GLContext.h"
#include "platform/HeardPosition.h"
#include "platform/Music.h"
#include "player/BuiltinClasses.h"
#include "player/DemoPlayerC.h"
#include "player/PlaybackStats.h"

#ifndef VK_TEST_DATA
#error "VK_TEST_DATA must name the tests/data folder"
#endif

namespace {

std::vector<uint8_t> document(ClassFactoryC& factory, const std::string& music, double seconds) {
    DemoSceneC scene;
    scene.set_size(320, 240);
    scene.set_length(int32_t(seconds * 2048.0));  // tempo 120, beat division 4
    FileRefListC files;
    DeviceSetC devices;
    devices.add_device(static_cast<DeviceIfaceC*>(factory.create(GLDeviceC::class_id())));
    ChunkWriterC writer;
    writer.open_memory(kDocumentSignature, kDocumentSignatureLength);
    DocumentSaverC::Source source{&files, &scene, &devices, music};
    DocumentSaverC::save(writer, source);
    writer.close();
    return writer.memory();
}

bool play(const char* title, const std::string& music, double seconds, bool decoder_position) {
    DemoPlayerC player;
    player::register_builtin_classes(player.factory());
    player.init(nullptr, false);
    const std::vector<uint8_t> doc = document(player.factory(), music, seconds);
    if (player.load_document(doc.data(), uint32_t(doc.size())) != 0) {
        std::fprintf(stderr, "bench_playback: the document did not load\n");
        return false;
    }
    if (decoder_position) {
        player::MusicClock& clock = player.music();
        clock.set_stream_source({[&clock] { return double(platform::music_stream_position_ms(clock.stream())); },
                                 [&clock] { return platform::music_ended(clock.stream()); }});
    }
    player::PlaybackStats stats;
    player.set_stats(&stats);
    if (player.run() != 0) {
        std::fprintf(stderr, "bench_playback: the run failed\n");
        return false;
    }
    const player::PlaybackFigures f = stats.figures(platform::performance_frequency());
    if (f.music_frames == 0) {
        std::fprintf(stderr, "bench_playback: no frame was timed by the music (is %s there?)\n", music.c_str());
        return false;
    }
    std::printf("%s\n%s\n", title, player::PlaybackStats::text(f).c_str());
    return true;
}

// The heard position alone, against a device that plays at a steady pace: what a sound
// card does, and what the dummy driver (whose "device" is its audio thread sleeping
// between buffers) cannot show. The device reports 2048-frame buffers at 44100 Hz,
// holding two; each report comes late as the audio thread does on a loaded machine
// (seeded, so every build sees the same: half of them within 0.2 ms, a third 1 to 4 ms,
// the rest 4 to 15 ms late). A minute is read every `step` ms and compared with the
// exact position.
void steady_device(double rate, double step) {
    platform::HeardPosition::Config config;
    config.frequency = 44100;
    config.counter_frequency = 1000000;  // microseconds
    platform::HeardPosition heard(config);
    uint64_t seed = 0x9E3779B97F4A7C15ull;
    auto uniform = [&seed] {
        seed ^= seed << 13;
        seed ^= seed >> 7;
        seed ^= seed << 17;
        return double(seed >> 11) / double(1ull << 53);
    };
    constexpr int64_t kBuffer = 2048;
    const double period_ms = 1000.0 * double(kBuffer) / 44100.0 / rate;
    int64_t next = 1;          // the next buffer to report
    double next_at = 0.0;      // when its report arrives
    double worst = 0.0, previous = -1.0;
    int backwards = 0, repeats = 0;
    for (double t = 0.0; t < 60000.0; t += step) {
        while (next_at <= t) {
            heard.mixed((next + 1) * kBuffer, 2 * kBuffer, uint64_t(std::llround(next_at * 1000.0)));
            ++next;
            const double u = uniform(), v = uniform();
            const double late = u < 0.5 ? 0.2 * v : u < 0.85 ? 1.0 + 3.0 * v : 4.0 + 11.0 * v;
            next_at = double(next - 1) * period_ms + late;
        }
        const double p = heard.position_ms(uint64_t(std::llround(t * 1000.0)));
        if (t >= 1000.0) worst = std::max(worst, std::fabs(p - t * rate));
        if (previous >= 0.0) {
            if (p < previous) ++backwards;
            // 2048 ticks per second, as in a document of tempo 120 and beat division 4.
            if (step >= 2.0 && std::floor(p * 2.048) == std::floor(previous * 2.048)) ++repeats;
        }
        previous = p;
    }
    std::printf("steady device at %.2f x, read every %.1f ms: largest |position - heard| %.2f ms, "
                "%d backwards, %d repeated times\n",
                rate, step, worst, backwards, repeats);
}

}  // namespace

int main(int argc, char** argv) {
    if (!std::getenv("DISPLAY")) {
        std::fprintf(stderr, "bench_playback: needs a display (run it under xvfb-run)\n");
        return 1;
    }
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    const std::string music = argc > 1 ? argv[1] : std::string(VK_TEST_DATA) + "/chime.ogg";
    const double seconds = argc > 2 ? std::atof(argv[2]) : 3.5;
    if (seconds <= 0.0) {
        std::fprintf(stderr, "usage: bench_playback [MUSIC_FILE] [SECONDS]\n");
        return 2;
    }
    std::printf("audio driver %s, %.1f s of %s\n\n", std::getenv("SDL_AUDIODRIVER"), seconds, music.c_str());
    platform::GLContext::set_swap_sync(platform::GLContext::SwapSync::kOn);
    bool ok = play("decoder position (before):", music, seconds, true);
    ok = play("heard position (after):", music, seconds, false) && ok;
    std::printf("heard position against a steady device, reports late by up to 15 ms:\n");
    for (double rate : {1.0, 0.97, 1.03})
        for (double step : {2.1, 16.7}) steady_device(rate, step);
    return ok ? 0 : 1;
}
