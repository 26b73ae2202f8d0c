// Reading a large archive entry whole, as the player reads its document and plugin
// libraries: ArchiveC (one libdeflate call into a block of the known size) against
// zlib's uncompress on the same stream, and the CRC-24 that version 2 archives check.
// The data is a mix of text-like runs and noise, so that it compresses about 3 : 1
// like a document with embedded pictures. ArchiveLoad and ArchiveReadEntry include the
// file read and a fresh block per read (its page faults); the two inflate-only
// benchmarks reuse one output buffer.

#include <benchmark/benchmark.h>
#include <libdeflate.h>
#include <zlib.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "archive/ArchiveC.h"
#include "archive/ArchiveWriter.h"
#include "support/Alloc.h"

namespace {

constexpr size_t kEntrySize = 16u << 20;

std::vector<uint8_t> sample_data() {
    std::vector<uint8_t> data(kEntrySize);
    uint32_t x = 12345;
    for (size_t i = 0; i < data.size(); ++i) {
        x = x * 1103515245u + 12345u;
        // Runs of a few repeated words, broken by stretches of noise.
        data[i] = (i / 4096) % 3 == 0 ? uint8_t(x >> 24) : uint8_t("the demo system "[(i + (i >> 9)) % 16]);
    }
    return data;
}

struct Fixture {
    std::vector<uint8_t> data = sample_data();
    std::vector<uint8_t> stream;  // the entry's zlib stream, as stored
    std::string path;
    Fixture() {
        std::vector<uint8_t> archive;
        std::string error;
        vexcode::ArchiveOptions options;
        options.version = 1;  // the inflate alone; the checksum has its own benchmark
        vexcode::build_archive({{"big.bin", data}}, options, archive, error);
        path = (std::filesystem::temp_directory_path() / "vk-archive-bench.316").string();
        FILE* f = std::fopen(path.c_str(), "wb");
        std::fwrite(archive.data(), 1, archive.size(), f);
        std::fclose(f);
        vexcode::ArchiveC reader;
        reader.open(path.c_str(), true, error);
        const auto& p = reader.entries()[0].packet;
        stream.assign(archive.begin() + p.offset, archive.begin() + p.offset + p.stored_size);
    }
    ~Fixture() { std::filesystem::remove(path); }
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

// The whole read through the archive: seek, read the stored bytes, inflate.
void BM_ArchiveLoad(benchmark::State& state) {
    Fixture& f = fixture();
    vexcode::ArchiveC archive;
    std::string error;
    if (!archive.open(f.path.c_str(), true, error)) state.SkipWithError(error.c_str());
    for (auto _ : state) {
        int32_t size = 0;
        uint8_t* block = archive.load("big.bin", &size);
        if (!block || size_t(size) != f.data.size()) state.SkipWithError("load failed");
        benchmark::DoNotOptimize(block);
        vexcode::free_bytes(block);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(f.data.size()));
    state.counters["ratio"] = double(f.data.size()) / double(f.stream.size());
}

// The entry alone, without load's copy through a stream into a second block.
void BM_ArchiveReadEntry(benchmark::State& state) {
    Fixture& f = fixture();
    vexcode::ArchiveC archive;
    std::string error;
    if (!archive.open(f.path.c_str(), true, error)) state.SkipWithError(error.c_str());
    for (auto _ : state) {
        uint8_t* block = archive.read_entry(0, error);
        if (!block) state.SkipWithError(error.c_str());
        benchmark::DoNotOptimize(block);
        vexcode::free_bytes(block);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(f.data.size()));
}

// libdeflate's inflate of the stream from memory into a buffer that is reused, as the
// zlib benchmark below does.
void BM_LibdeflateInflate(benchmark::State& state) {
    Fixture& f = fixture();
    std::vector<uint8_t> out(f.data.size());
    libdeflate_decompressor* d = libdeflate_alloc_decompressor();
    for (auto _ : state) {
        if (libdeflate_zlib_decompress(d, f.stream.data(), f.stream.size(), out.data(), out.size(), nullptr) !=
            LIBDEFLATE_SUCCESS)
            state.SkipWithError("inflate failed");
        benchmark::DoNotOptimize(out.data());
    }
    libdeflate_free_decompressor(d);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(f.data.size()));
}

// zlib's one-call inflate of the same stream from memory (no file read).
void BM_ZlibUncompress(benchmark::State& state) {
    Fixture& f = fixture();
    std::vector<uint8_t> out(f.data.size());
    for (auto _ : state) {
        uLongf n = uLongf(out.size());
        if (uncompress(out.data(), &n, f.stream.data(), uLong(f.stream.size())) != Z_OK || n != out.size())
            state.SkipWithError("uncompress failed");
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(f.data.size()));
}

void BM_Crc24(benchmark::State& state) {
    Fixture& f = fixture();
    for (auto _ : state) benchmark::DoNotOptimize(vexcode::ArchiveC::crc24(f.data.data(), f.data.size()));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(f.data.size()));
}

// The plain one-table loop, for comparison with the eight-table one above.
void BM_Crc24Bytewise(benchmark::State& state) {
    Fixture& f = fixture();
    uint32_t table[256];
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i;
        for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ 0xAD85DDu : c >> 1;
        table[i] = c;
    }
    for (auto _ : state) {
        uint32_t c = 0xFFFFFF;
        for (uint8_t b : f.data) c = (c >> 8) ^ table[(c ^ b) & 0xFF];
        benchmark::DoNotOptimize(c ^ 0xFFFFFF);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(f.data.size()));
}

}  // namespace

BENCHMARK(BM_ArchiveLoad)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ArchiveReadEntry)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LibdeflateInflate)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZlibUncompress)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Crc24)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Crc24Bytewise)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
