// Importing a large LightWave scene into an engine scene from a cache-only file source,
// as a document loads it: four object items over two distinct grid objects of 250,000
// quads each (a million polygons, two million triangles in total), with a camera and a
// light. Arg 0 gives flat surfaces, arg 1 surfaces smoothed up to 60 degrees; arg 2
// also hangs a bone under every item (deformable meshes that keep per-normal triangle
// lists). The time covers parsing the objects and the whole conversion.

#include <benchmark/benchmark.h>

#include <string>

#include "helpers/LwoWriter.h"
#include "helpers/LwsWriter.h"
#include "engine/MeshStdLW.h"
#include "lightwave/LWScene.h"
#include "engine/Scene.h"
#include "support/FileSourceC.h"

namespace {

using testing_helpers::LwoModel;
using testing_helpers::LwsWriter;

constexpr int kSide = 500;  // 500 x 500 quads per object

std::string grid(float smoothing) {
    LwoModel m;
    for (int y = 0; y <= kSide; ++y)
        for (int x = 0; x <= kSide; ++x)
            m.points.push_back({float(x) / kSide, float(y) / kSide, 0.02f * float((x * 7 + y * 3) % 5)});
    m.surfaces[0].name = "Hull";
    m.surfaces[0].smoothing_degrees = smoothing;
    testing_helpers::LwoSurface glass;
    glass.name = "Glass";
    glass.transparency = 0.5f;
    glass.smoothing_degrees = smoothing;
    m.surfaces.push_back(glass);
    m.polygons.reserve(size_t(kSide) * kSide);
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) {
            const uint32_t a = uint32_t(y * (kSide + 1) + x);
            m.add_polygon({a + uint32_t(kSide) + 1, a + uint32_t(kSide) + 2, a + 1, a}, (x + y) % 5 == 0 ? 1 : 0);
        }
    for (const auto& p : m.points) m.uvs.push_back({p[0], p[1]});
    return m.bytes();
}

// The cache holding the scene "big.lws" and its two objects for `mode`.
void fill(vexcode::FileSourceC& source, int mode, size_t& object_bytes) {
    source.set_mode(vexcode::FileSourceC::kCacheOnly);
    const std::string a = grid(mode ? 60.0f : 0.0f);
    const std::string b = grid(mode ? 45.0f : 0.0f);
    source.add_to_cache("a.lwo", a.data(), int32_t(a.size()));
    source.add_to_cache("b.lwo", b.data(), int32_t(b.size()));
    LwsWriter s;
    for (int i = 0; i < 4; ++i) {
        auto& item = s.object(i % 2 ? "b.lwo" : "a.lwo").at(float(i), 0, 0);
        if (mode == 2) s.bone("Bone" + std::to_string(i)).parent_to(item);
    }
    s.light("Sun");
    s.camera("Camera").at(0, 0, -5);
    const std::string text = s.str();
    source.add_to_cache("big.lws", text.data(), int32_t(text.size()));
    object_bytes = a.size() + b.size();
}

void BM_ImportScene(benchmark::State& state) {
    const int mode = int(state.range(0));
    vexcode::FileSourceC source;
    size_t object_bytes = 0;
    fill(source, mode, object_bytes);
    int64_t triangles = 0;
    for (auto _ : state) {
        vexcode::Scene scene(nullptr);
        scene.import("big.lws", source, nullptr);
        triangles = 0;
        for (int32_t m = 0; m < scene.meshCount(); ++m) triangles += scene.mesh(m)->triangles.count();
        benchmark::DoNotOptimize(triangles);
    }
    state.counters["triangles"] = double(triangles);
    state.counters["input_MB"] = double(object_bytes) / 1e6;
    state.counters["polygons_per_s"] =
        benchmark::Counter(double(4 * kSide * kSide), benchmark::Counter::kIsIterationInvariantRate);
}
// The reading alone (scene text and objects), for what the conversion adds to it.
void BM_ParseOnly(benchmark::State& state) {
    vexcode::FileSourceC source;
    size_t object_bytes = 0;
    fill(source, 0, object_bytes);
    for (auto _ : state) {
        importlw::LWScene scene("big.lws", source);
        benchmark::DoNotOptimize(scene.meshes.data());
    }
}
BENCHMARK(BM_ParseOnly)->Unit(benchmark::kMillisecond)->Iterations(2);

BENCHMARK(BM_ImportScene)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace

BENCHMARK_MAIN();
