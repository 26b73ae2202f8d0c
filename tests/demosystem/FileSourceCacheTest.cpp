/*
 * Checks that FileSourceC's file cache saves into one chunk and loads back the same through both
 * reader kinds, that the saved bytes follow a fixed layout, and which code and how many entries a
 * damaged payload leaves. doc_with_payload builds the expected document by hand, saved_cache
 * writes the real one through ChunkWriterC into memory, and load_into opens a document and enters
 * its first chunk before handing the reader to load_cache. Allocation failure and null or unopened
 * readers and writers are checked last.
 */
#include <gtest/gtest.h>

#include <string>

#include "ChunkDocs.h"
#include "demosystem/ChunkWriterC.h"
#include "support/Alloc.h"
#include "support/FileSourceC.h"

using namespace chunk_docs;
using vexcode::FileSourceC;

namespace {

// A document with one chunk holding the given payload.
std::string doc_with_payload(const std::string& payload) {
    // The size given to header is the payload length plus 12, the same framing saved_cache gets
    // from ChunkWriterC for a chunk of ident 0x3000, version 1, so the two strings can be compared
    // whole.
    return signed_doc().header(0x3000, 1, uint32_t(12 + payload.size())).raw(payload).s;
}

// Frames the cache as the only chunk of a memory document, the same ident and version
// doc_with_payload uses; the returned string holds the signature and all chunk bytes. A failed
// EXPECT does not stop it, so a broken save still returns whatever was written.
std::string saved_cache(FileSourceC& source) {
    ChunkWriterC w;
    w.open_memory(kSignature, kSignatureLength);
    w.start_chunk(0x3000, 1);
    EXPECT_EQ(source.save_cache(&w), 0);
    w.finish_chunk();
    EXPECT_EQ(w.close(), 0);
    // Copied only after close, so the buffer holds the finished chunk.
    return std::string(w.memory().begin(), w.memory().end());
}

// load_cache reads from inside the current chunk, so the reader must already have entered the
// document's first chunk; the result is load_cache's own code.
int load_into(FileSourceC& source, Kind kind, const std::string& doc) {
    OpenedDoc opened(kind, doc);
    EXPECT_EQ(opened->enter_chunk(), 0);
    return source.load_cache(opened.get());
}

}  // namespace

TEST(FileSourceCache, RoundTripsThroughBothReaders) {
    FileSourceC source;
    // The explicit length keeps the leading NUL; the C-string constructor would stop at it and
    // give an empty string.
    std::string binary("\0\x01\xff\x7f", 4);
    std::string long_name = std::string(300, 'L');
    source.add_to_cache("Textures/Wall.TGA", binary.data(), 4);
    source.add_to_cache("empty.bin", "", 0);
    // 300 characters, longer than the 255 the saved form keeps, so the load shows the cut.
    source.add_to_cache(long_name.c_str(), "x", 1);
    std::string doc = saved_cache(source);

    for (Kind k : {Kind::File, Kind::Memory}) {
        SCOPED_TRACE(kind_name(k));
        FileSourceC loaded;
        loaded.add_to_cache("stale", "s", 1);  // loading replaces what was there
        ASSERT_EQ(load_into(loaded, k, doc), 0);
        ASSERT_EQ(loaded.cache_count(), 3);
        EXPECT_EQ(loaded.find_cached("stale"), nullptr);
        // Asked for in lower case although it was added as "Textures/Wall.TGA", so this lookup
        // passes only if names match without regard to case.
        const FileSourceC::CacheEntry* wall = loaded.find_cached("textures/wall.tga");
        ASSERT_NE(wall, nullptr);
        // Built with the entry's size so the NUL and 0xff bytes take part in the comparison.
        EXPECT_EQ(std::string(reinterpret_cast<char*>(wall->data), wall->size), binary);
        EXPECT_EQ(loaded.find_cached("empty.bin")->size, 0);
        // Names are saved as their first 255 characters.
        EXPECT_STREQ(loaded.cache_entry(2)->name.text(), long_name.substr(0, 255).c_str());
    }
}

// Documents carry the cache: its layout is a stored format.
TEST(FileSourceCache, SavesTheStoredLayoutByteForByte) {
    FileSourceC source;
    source.add_to_cache("a.tga", "xyz", 3);
    source.add_to_cache("e", "", 0);
    // Traced: one zero byte, a u32 entry count of 2, then for each entry a u16 name length, the
    // name without a terminator, a u32 size and the data. "a.tga" gives 2+5+4+3 bytes, "e" gives
    // 2+1+4 with no data, so the payload is 26 bytes and the chunk size 38.
    const std::string payload = Bytes{}
                                    .raw(std::string(1, '\0'))
                                    .u32(2)
                                    .u16(5)
                                    .raw("a.tga")
                                    .u32(3)
                                    .raw("xyz")
                                    .u16(1)
                                    .raw("e")
                                    .u32(0)
                                    .s;
    EXPECT_EQ(saved_cache(source), doc_with_payload(payload));
}

TEST(FileSourceCache, DamagedCachesEndWithTheirErrorCode) {
    // The size is taken signed and written as its u32 bits, so -5 arrives as a large unsigned
    // value.
    auto entry = [](const std::string& name, int32_t size, const std::string& bytes) {
        return Bytes{}.u16(uint16_t(name.size())).raw(name).u32(uint32_t(size)).raw(bytes).s;
    };
    struct Case {
        const char* name;
        std::string payload;
        int result;
        // How many entries the source still holds after the failed load; entries read before the
        // damage are kept.
        int entries_kept;
    };
    // 6 answers only the wrong leading byte; every payload that runs out or carries an
    // out-of-range length gives 5. In the "huge count" case one whole entry loads before the
    // reader ends, and in "bytes cut short" the second entry claims 9 bytes where only 1 follows,
    // so the first stays.
    const Case cases[] = {
        {"first byte not 0", Bytes{}.raw("\x01").u32(0).s, 6, 0},
        {"empty payload", "", 5, 0},
        {"count cut short", Bytes{}.raw(std::string(1, '\0')).raw("\x02\x00").s, 5, 0},
        // A count of 2^31 in a short document ends at the reader's end, entry by entry.
        {"huge count", Bytes{}.raw(std::string(1, '\0')).u32(0x80000000).raw(entry("a", 1, "A")).s, 5, 1},
        {"huge size", Bytes{}.raw(std::string(1, '\0')).u32(1).raw(entry("big", 0x7FFFFFFF, "abc")).s, 5, 0},
        {"negative size", Bytes{}.raw(std::string(1, '\0')).u32(1).raw(entry("neg", -5, "")).s, 5, 0},
        {"name over 255", Bytes{}.raw(std::string(1, '\0')).u32(1).raw(entry(std::string(256, 'n'), 0, "")).s, 5, 0},
        {"bytes cut short", Bytes{}.raw(std::string(1, '\0')).u32(2).raw(entry("a", 1, "A")).raw(entry("b", 9, "B")).s,
         5, 1},
    };
    for (Kind k : {Kind::File, Kind::Memory}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(kind_name(k)) + ": " + c.name);
            FileSourceC source;
            // Each case is a fresh source, so entries_kept counts only what this load left.
            EXPECT_EQ(load_into(source, k, doc_with_payload(c.payload)), c.result);
            EXPECT_EQ(source.cache_count(), c.entries_kept);
        }
    }
}

TEST(FileSourceCache, FailedAllocationIsCode5AndNullReadersAndWritersAreRefused) {
    FileSourceC source;
    source.add_to_cache("a.bin", "abc", 3);
    std::string doc = saved_cache(source);
    FileSourceC loaded;
    // With the allocation hook armed the load must end with 5 and keep no entry; reset follows at
    // once so the rest of the test allocates normally.
    vexcode::alloc_faults::fail_after(0);
    int code = load_into(loaded, Kind::Memory, doc);
    vexcode::alloc_faults::reset();
    EXPECT_EQ(code, 5);
    EXPECT_EQ(loaded.cache_count(), 0);

    // A null reader or writer gives kChunkNotOpen, while a writer that exists but was never opened
    // gives kWriteNotOpen.
    EXPECT_EQ(loaded.load_cache(nullptr), kChunkNotOpen);
    EXPECT_EQ(loaded.save_cache(nullptr), kChunkNotOpen);
    ChunkWriterC closed;
    EXPECT_EQ(source.save_cache(&closed), kWriteNotOpen);
}
