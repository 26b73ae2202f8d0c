// How closely the demo time follows the music heard. Plays a small document of ours
// with a four-second piece of music through the player's run loop, once taking the
// time from the decoder's position (how the player kept time before it followed what
// is heard) and once from the heard position, and prints for each: the largest
// |demo time - heard position|, the frames whose time went backwards and the
// consecutive frames at least 2 ms apart that got the same time.
//
// Needs a display (run it under xvfb-run) and no sound card: it uses SDL's dummy
// audio driver unless SDL_AUDIODRIVER names another.
//
//   bench_playback [MUSIC_FILE] [SECONDS]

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
    return ok ? 0 : 1;
}
