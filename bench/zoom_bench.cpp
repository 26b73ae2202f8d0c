// The image zoom's decoding work per frame. While the zoom runs smoothly the picture
// it heads for is decoded a slice per frame: with "Segments" G the work of one frame
// stays near 1/(G - 1) of a whole picture. A jump to a picture not prepared costs one
// whole decode in that frame. Pictures are 1024 x 768 photo-like JPEGs held in a file
// source cache, as a loaded document holds them.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "ZoomSlices.h"
#include "effects/ImageDecompressor.h"
#include "image/PictureEncoders.h"
#include "support/FileSourceC.h"

namespace {

constexpr int kWidth = 1024;
constexpr int kHeight = 768;
constexpr int kPictures = 4;

std::vector<uint8_t> encode(int seed) {
    std::vector<uint8_t> rgb(size_t(kWidth) * kHeight * 3);
    uint32_t noise = uint32_t(seed) * 7919u + 1u;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            noise = noise * 1664525u + 1013904223u;
            const int n = int(noise >> 28);
            uint8_t* p = &rgb[(size_t(y) * kWidth + size_t(x)) * 3];
            p[0] = uint8_t((x / 8 + seed * 40 + n) & 0xFF);
            p[1] = uint8_t((y / 8 + n) & 0xFF);
            p[2] = uint8_t(((x + y) / 16 + n) & 0xFF);
        }
    return pictures::encodeJpeg(kWidth, kHeight, 3, rgb, 90);
}

struct Sequence {
    vexcode::FileSourceC source;
    std::vector<std::string> names;
    int32_t largest = 0;
    Sequence() {
        source.set_mode(vexcode::FileSourceC::kCacheOnly);
        for (int i = 0; i < kPictures; ++i) {
            const std::vector<uint8_t> bytes = encode(i);
            names.push_back("pic" + std::to_string(i) + ".jpg");
            source.add_to_cache(names.back().c_str(), bytes.data(), int32_t(bytes.size()));
            if (int32_t(bytes.size()) > largest) largest = int32_t(bytes.size());
        }
    }
};

Sequence& sequence() {
    static Sequence s;
    return s;
}

// One frame of a smooth zoom: the next picture advanced by one slice. Counters: the
// share of a whole picture decoded per frame, against 1/(G - 1).
void BM_ZoomPrefetchFrame(benchmark::State& state) {
    Sequence& s = sequence();
    const int32_t segments = int32_t(state.range(0));
    ImageDecompressor decoder;
    if (!decoder.prepare(s.largest, kWidth, kHeight, nullptr)) state.SkipWithError("prepare failed");
    int32_t picture = 0;
    const int64_t rows_before = decoder.rows_decoded();
    for (auto _ : state) {
        if (decoder.request(s.names[size_t(picture)].c_str(), picture, &s.source, segments, false))
            picture = (picture + 1) % kPictures;
    }
    const double rows = double(decoder.rows_decoded() - rows_before);
    state.counters["picture_per_frame"] = rows / double(state.iterations()) / kHeight;
    // Frames that decode rows (all but the one that only starts the next picture).
    state.counters["picture_per_decoding_frame"] =
        rows / (double(state.iterations()) * double(segments - 1) / double(segments)) / kHeight;
    state.counters["expected"] = 1.0 / double(segments - 1);
}
BENCHMARK(BM_ZoomPrefetchFrame)->Arg(12)->Arg(4)->Arg(25);

// The frames of a smooth zoom one by one: the mean and the worst frame of a cycle
// against the budget, whole decode / (G - 1), in CPU time.
void BM_ZoomWorstFrame(benchmark::State& state) {
    Sequence& s = sequence();
    const int segments = int(state.range(0));
    ImageDecompressor decoder;
    if (!decoder.prepare(s.largest, kWidth, kHeight, nullptr)) state.SkipWithError("prepare failed");
    zoom_slices::Costs c;
    for (auto _ : state) c = zoom_slices::measure(decoder, s.source, s.names, segments, 9);
    state.counters["budget_ms"] = c.budget_ms;
    state.counters["mean_ms"] = c.mean_ms;
    state.counters["worst_ms"] = c.worst_ms;
    state.counters["worst_over_budget"] = c.worst_ms / c.budget_ms;
    state.counters["mean_over_budget"] = c.mean_ms / c.budget_ms;
}
BENCHMARK(BM_ZoomWorstFrame)->Arg(4)->Arg(12)->Arg(25)->Iterations(1)->Unit(benchmark::kMillisecond);

// A jump: a picture that is not prepared, decoded whole in one frame.
void BM_ZoomJumpFrame(benchmark::State& state) {
    Sequence& s = sequence();
    ImageDecompressor decoder;
    if (!decoder.prepare(s.largest, kWidth, kHeight, nullptr)) state.SkipWithError("prepare failed");
    int32_t picture = 0;
    const int64_t rows_before = decoder.rows_decoded();
    for (auto _ : state) {
        if (!decoder.request(s.names[size_t(picture)].c_str(), picture, &s.source, 1, true))
            state.SkipWithError("decode failed");
        picture = (picture + 1) % kPictures;
    }
    state.counters["picture_per_frame"] =
        double(decoder.rows_decoded() - rows_before) / double(state.iterations()) / kHeight;
}
BENCHMARK(BM_ZoomJumpFrame);

}  // namespace

BENCHMARK_MAIN();
