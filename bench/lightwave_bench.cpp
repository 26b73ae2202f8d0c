// The LightWave readers on large inputs: an object of about a million quads (with a
// UV map, a weight map and surface tags, as a modeller writes them) and a scene of
// many items whose nine motion channels are all keyed. Both are parsed from memory
// many times; "per_MB" is the time per megabyte of input (seconds, shown scaled).
#include <benchmark/benchmark.h>

#include <string>

#include "helpers/LwoWriter.h"
#include "lightwave/LWObject.h"
#include "lightwave/LWScene.h"
#include "support/FileSourceC.h"

namespace {

const std::string& million_polygons() {
    static const std::string bytes = testing_helpers::make_grid_object(1000000);
    return bytes;
}

// `items` objects over `meshes` object files, each with 9 channels of `keys` keys.
std::string keyed_scene(int items, int meshes, int keys) {
    std::string s = "LWSC\n3\n\nFirstFrame 0\nLastFrame 1000\nFramesPerSecond 25\n\n";
    char line[160];
    for (int i = 0; i < items; ++i) {
        std::snprintf(line, sizeof line, "LoadObjectLayer 1 objects/part%d.lwo\n", i % meshes);
        s += line;
        s += "ObjectMotion\nNumChannels 9\n";
        for (int c = 0; c < 9; ++c) {
            std::snprintf(line, sizeof line, "Channel %d\n{ Envelope\n  %d\n", c, keys);
            s += line;
            for (int k = 0; k < keys; ++k) {
                std::snprintf(line, sizeof line, "  Key %g %g 0 0.1 -0.2 0.3 0 0\n", double(k) * 0.5 + c,
                              double(k) / 25.0);
                s += line;
            }
            s += "  Behaviors 1 1\n}\n";
        }
        std::snprintf(line, sizeof line, "ParentItem %08X\nPivotRotation 10 20 30\n\n", 0x10000000 + i / 2);
        s += line;
    }
    return s;
}

void BM_LoadObject(benchmark::State& state) {
    const std::string& bytes = million_polygons();
    int64_t faces = 0;
    for (auto _ : state) {
        importlw::LWObject object("bench.lwo", reinterpret_cast<const uint8_t*>(bytes.data()), int32_t(bytes.size()));
        faces = object.layers[0]->faces.count();
        benchmark::DoNotOptimize(object.layers[0]->corners.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
    state.counters["polygons"] = double(faces);
    state.counters["MB"] = double(bytes.size()) / 1e6;
    state.counters["per_MB"] = benchmark::Counter(double(bytes.size()) / 1e6,
                                                  benchmark::Counter::kIsIterationInvariantRate |
                                                      benchmark::Counter::kInvert);
}
BENCHMARK(BM_LoadObject)->Unit(benchmark::kMillisecond);

void BM_LoadScene(benchmark::State& state) {
    const int items = int(state.range(0));
    static std::string text;
    text = keyed_scene(items, 20, 60);
    vexcode::FileSourceC objects;
    objects.set_mode(vexcode::FileSourceC::kCacheOnly);
    std::string part = testing_helpers::make_grid_object(200);
    for (int m = 0; m < 20; ++m) {
        std::string name = "objects/part" + std::to_string(m) + ".lwo";
        objects.add_to_cache(name.c_str(), part.data(), int32_t(part.size()));
    }
    for (auto _ : state) {
        importlw::LWScene scene("bench.lws", reinterpret_cast<const uint8_t*>(text.data()), int32_t(text.size()),
                                objects);
        benchmark::DoNotOptimize(scene.objects.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
    state.counters["MB"] = double(text.size()) / 1e6;
    state.counters["keys"] = double(items) * 9 * 60;
    state.counters["per_MB"] = benchmark::Counter(double(text.size()) / 1e6,
                                                  benchmark::Counter::kIsIterationInvariantRate |
                                                      benchmark::Counter::kInvert);
}
BENCHMARK(BM_LoadScene)->Arg(500)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
