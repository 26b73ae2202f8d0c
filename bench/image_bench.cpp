// Decoding a large JPEG through the codec against libjpeg-turbo's own decoder on the
// same bytes. The codec copies the stream into memory, sets up its source manager and
// decodes straight into the bitmap's rows; the baseline is a plain jpeg_mem_src and
// jpeg_read_scanlines loop into a malloc'ed block. Target: the codec costs at most 10%
// more.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include <jpeglib.h>

#include "image/Bitmap.h"
#include "image/BitmapCodec.h"
#include "image/PictureEncoders.h"
#include "support/MemoryInputStream.h"

namespace {

constexpr int kSide = 4096;

// A 4096 x 4096 photo-like picture (gradients with fine texture), encoded once.
const std::vector<uint8_t>& largeJpeg() {
    static const std::vector<uint8_t> bytes = [] {
        std::vector<uint8_t> rgb(size_t(kSide) * kSide * 3);
        uint32_t noise = 12345;
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x) {
                noise = noise * 1664525u + 1013904223u;
                const int n = int(noise >> 28);
                uint8_t* p = &rgb[(size_t(y) * kSide + size_t(x)) * 3];
                p[0] = uint8_t((x / 16 + n) & 0xFF);
                p[1] = uint8_t((y / 16 + n) & 0xFF);
                p[2] = uint8_t(((x + y) / 32 + n) & 0xFF);
            }
        return pictures::encodeJpeg(kSide, kSide, 3, rgb, 90);
    }();
    return bytes;
}

void BM_JpegThroughCodec(benchmark::State& state) {
    const std::vector<uint8_t>& jpeg = largeJpeg();
    for (auto _ : state) {
        vexcode::Bitmap bitmap;
        vexcode::MemoryInputStream in(jpeg.data(), int32_t(jpeg.size()));
        if (!vexcode::readBitmapWithCodec(bitmap, in, vexcode::kCodecJpg)) state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(bitmap.pixels());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kSide * kSide * 3);
}

void BM_JpegLibjpegLoop(benchmark::State& state) {
    const std::vector<uint8_t>& jpeg = largeJpeg();
    for (auto _ : state) {
        jpeg_decompress_struct cinfo;
        jpeg_error_mgr err;
        cinfo.err = jpeg_std_error(&err);
        jpeg_create_decompress(&cinfo);
        jpeg_mem_src(&cinfo, jpeg.data(), static_cast<unsigned long>(jpeg.size()));
        jpeg_read_header(&cinfo, TRUE);
        jpeg_start_decompress(&cinfo);
        const size_t stride = size_t(cinfo.output_width) * size_t(cinfo.output_components);
        auto* pixels = static_cast<uint8_t*>(std::malloc(stride * cinfo.output_height));
        while (cinfo.output_scanline < cinfo.output_height) {
            JSAMPROW row = pixels + stride * cinfo.output_scanline;
            jpeg_read_scanlines(&cinfo, &row, 1);
        }
        jpeg_finish_decompress(&cinfo);
        jpeg_destroy_decompress(&cinfo);
        benchmark::DoNotOptimize(pixels);
        std::free(pixels);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kSide * kSide * 3);
}

BENCHMARK(BM_JpegLibjpegLoop)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_JpegThroughCodec)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
