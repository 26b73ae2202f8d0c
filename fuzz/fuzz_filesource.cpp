// The file source's cache as a document stores it, read from the fuzzed payload of a
// chunk: names, sizes that claim more than there is, counts that run past the end.
// What loads must save and load back the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "demosystem/ChunkWriterC.h"
#include "demosystem/MemChunkReaderC.h"
#include "support/FileSourceC.h"

using vexcode::FileSourceC;

namespace {

constexpr char kSignature[] = "VORNA|VELKARAM";
constexpr uint32_t kSignatureLength = sizeof kSignature - 1;
constexpr uint32_t kCacheChunk = 0x3000;

int load(FileSourceC& source, const uint8_t* block, size_t size) {
    MemChunkReaderC reader(nullptr);
    if (reader.open_memory(block, uint32_t(size), kSignature, kSignatureLength) != 0) std::abort();
    if (reader.enter_chunk() != 0) return -1;
    return source.load_cache(&reader);
}

std::vector<uint8_t> saved(FileSourceC& source) {
    ChunkWriterC writer;
    if (writer.open_memory(kSignature, kSignatureLength) != 0 || writer.start_chunk(kCacheChunk, 1) != 0 ||
        source.save_cache(&writer) != 0 || writer.finish_chunk() != 0 || writer.close() != 0)
        std::abort();
    return writer.memory();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1u << 24) return 0;
    // The bytes become the payload of one chunk, as a document holds the cache.
    ChunkWriterC writer;
    if (writer.open_memory(kSignature, kSignatureLength) != 0 || writer.start_chunk(kCacheChunk, 1) != 0) std::abort();
    if (size && writer.write(data, uint32_t(size)) != 0) std::abort();
    if (writer.finish_chunk() != 0 || writer.close() != 0) std::abort();

    FileSourceC source;
    source.set_mode(FileSourceC::kCacheOnly);
    if (load(source, writer.memory().data(), writer.memory().size()) != 0) return 0;

    std::vector<uint8_t> again_bytes = saved(source);
    FileSourceC again;
    if (load(again, again_bytes.data(), again_bytes.size()) != 0) std::abort();
    if (again.cache_count() != source.cache_count()) std::abort();
    for (int32_t i = 0; i < source.cache_count(); ++i) {
        const FileSourceC::CacheEntry* a = source.cache_entry(i);
        const FileSourceC::CacheEntry* b = again.cache_entry(i);
        if (a->size != b->size || std::strcmp(a->name.text(), b->name.text()) != 0 ||
            (a->size && std::memcmp(a->data, b->data, size_t(a->size)) != 0))
            std::abort();
        // The cache answers for what it holds, by any letter case of the name.
        if (source.find_cached(a->name.text()) == nullptr) std::abort();
    }
    return 0;
}
