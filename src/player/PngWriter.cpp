#include "player/PngWriter.h"

#include <libdeflate.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "support/OutputFile.h"

namespace player {

namespace {

// Level 1 with the "up" filter on every row: on our frames (flat vector art and
// photographs) this writes in about a quarter of the time of zlib's default level
// with Paeth, and the files are about as large. Rendering writes one file a frame,
// so the writer was most of a render's time before.
constexpr int kLevel = 1;
constexpr uint8_t kFilterUp = 2;

struct CompressorFree {
    void operator()(libdeflate_compressor* c) const { libdeflate_free_compressor(c); }
};

void put32(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}

// One chunk: length, type, data, CRC-32 of type and data.
bool write_chunk(FILE* file, const char type[4], const uint8_t* data, size_t size) {
    if (size > 0x7FFFFFFFu) return false;
    uint8_t head[8];
    put32(head, uint32_t(size));
    std::memcpy(head + 4, type, 4);
    uint32_t crc = libdeflate_crc32(0, head + 4, 4);
    if (size) crc = libdeflate_crc32(crc, data, size);
    uint8_t tail[4];
    put32(tail, crc);
    return std::fwrite(head, 1, 8, file) == 8 && (size == 0 || std::fwrite(data, 1, size, file) == size) &&
           std::fwrite(tail, 1, 4, file) == 4;
}

// Kept between calls (rendering writes many frames of one size); one thread writes.
struct Scratch {
    std::unique_ptr<libdeflate_compressor, CompressorFree> compressor;
    std::vector<uint8_t> filtered;
    std::vector<uint8_t> packed;
};

Scratch& scratch() {
    static Scratch s;
    return s;
}

}  // namespace

bool write_png_rgb(const char* path, int32_t width, int32_t height, const uint8_t* rows, ptrdiff_t stride,
                   std::string& error, bool replace) {
    const size_t row_bytes = width > 0 ? size_t(width) * 3 : 0;
    if (width <= 0 || height <= 0 || !rows || size_t(stride < 0 ? -stride : stride) < row_bytes) {
        error = "no picture to write";
        return false;
    }
    Scratch& s = scratch();
    try {
        if (!s.compressor) s.compressor.reset(libdeflate_alloc_compressor(kLevel));
        if (!s.compressor) throw std::bad_alloc();
        // Each row with its filter byte; "up" stores the difference to the row above
        // (the first row's is itself).
        s.filtered.resize((row_bytes + 1) * size_t(height));
        for (int32_t y = 0; y < height; ++y) {
            const uint8_t* row = rows + ptrdiff_t(y) * stride;
            uint8_t* out = &s.filtered[(row_bytes + 1) * size_t(y)];
            out[0] = kFilterUp;
            if (y == 0) {
                std::memcpy(out + 1, row, row_bytes);
            } else {
                const uint8_t* above = row - stride;
                for (size_t i = 0; i < row_bytes; ++i) out[1 + i] = uint8_t(row[i] - above[i]);
            }
        }
        s.packed.resize(libdeflate_zlib_compress_bound(s.compressor.get(), s.filtered.size()));
    } catch (const std::bad_alloc&) {
        error = "out of memory";
        return false;
    }
    const size_t packed = libdeflate_zlib_compress(s.compressor.get(), s.filtered.data(), s.filtered.size(),
                                                   s.packed.data(), s.packed.size());
    if (packed == 0) {
        error = "the picture does not compress into its bound";
        return false;
    }

    // Never written in place: a render stopped or killed mid-frame leaves no truncated
    // picture under a frame's name.
    vexcode::OutputFile output;
    if (!output.open(path, error)) return false;
    // A render writes thousands of frames: a sync each would cost more than the
    // encoding (4 ms a frame on ext4 here), and a frame lost to a power cut is
    // rendered again.
    output.set_sync(false);
    FILE* file = output.stream();
    if (!file) {
        error = std::strerror(errno);
        return false;
    }
    static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    // Width, height, 8 bits per channel, RGB, deflate, adaptive filtering, no interlace.
    uint8_t header[13] = {};
    put32(header, uint32_t(width));
    put32(header + 4, uint32_t(height));
    header[8] = 8;
    header[9] = 2;
    errno = 0;
    bool ok = std::fwrite(kSignature, 1, 8, file) == 8 && write_chunk(file, "IHDR", header, sizeof header);
    // A chunk holds less than 2 GiB; decoders join consecutive IDAT chunks.
    constexpr size_t kMaxChunk = size_t(1) << 30;
    for (size_t at = 0; ok && at < packed; at += kMaxChunk)
        ok = write_chunk(file, "IDAT", s.packed.data() + at, std::min(kMaxChunk, packed - at));
    ok = ok && write_chunk(file, "IEND", nullptr, 0);
    if (!ok) {
        error = std::strerror(errno ? errno : EIO);
        return false;
    }
    std::string why;
    if (!output.commit(replace, why)) {
        error = why;
        return false;
    }
    return true;
}

}  // namespace player
