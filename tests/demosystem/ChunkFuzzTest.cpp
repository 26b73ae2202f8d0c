#include <gtest/gtest.h>

#include <random>
#include <string>

#include "ChunkDocs.h"
#include "demosystem/ChunkWriterC.h"

using namespace chunk_docs;

namespace {

// A document of several levels; identifiers with 0x2000 set hold chunks.
std::string base_doc() {
    ChunkWriterC w;
    w.open_memory(kSignature, kSignatureLength);
    for (uint32_t top = 0; top < 3; ++top) {
        w.start_chunk(0x1000 + top, 0x10000);
        w.write_text("a file entry name");
        int32_t words[3] = {1, 2, 3};
        w.write(words, sizeof words);
        w.finish_chunk();
        w.start_chunk(0x2000 + top, 0x10001);
        for (uint32_t mid = 0; mid < 3; ++mid) {
            w.start_chunk(0x2100 + mid, 1);
            w.start_chunk(0x1100 + mid, 2);
            w.write_text(std::string(mid * 7, 't').c_str());
            w.write(&mid, 4);
            w.finish_chunk();
            w.finish_chunk();
        }
        w.finish_chunk();
    }
    w.close();
    return std::string(w.memory().begin(), w.memory().end());
}

// Walks every chunk the reader hands out; containers are entered, other payloads are
// read as a mix of texts and words until the reader refuses. Returns -1 when more than
// `limit` calls were needed.
struct FieldWalker {
    ChunkReaderC* reader;
    long limit;
    long calls = 0;

    int level() {
        for (;;) {
            if (++calls > limit) return -1;
            int code = reader->enter_chunk();
            if (code != kChunkOk) return code == kChunkEnd ? kChunkOk : code;
            int handled = kChunkOk;
            if (reader->chunk_ident() & 0x2000) {
                handled = level();
                if (handled == -1) return -1;
            } else {
                char text[256];
                for (uint32_t i = 0; handled == kChunkOk && i < 4; ++i) {
                    if (++calls > limit) return -1;
                    handled = (i & 1) ? reader->read(text, 4) : reader->read_text(text, sizeof text);
                }
            }
            reader->leave_chunk();
            if (handled != kChunkOk && handled != kChunkEnd) return handled;
        }
    }
};

std::string mutate(const std::string& doc, std::mt19937& rng) {
    std::string m = doc;
    auto below = [&](size_t n) { return size_t(rng() % (n ? n : 1)); };
    static const uint32_t kWords[] = {0, 1, 11, 12, 13, 24, 0x7FFFFFFF, 0x80000000, 0xFFFFFFF0, 0xFFFFFFFF};
    int edits = 1 + int(below(3));
    for (int e = 0; e < edits && m.size() > kSignatureLength; ++e) {
        size_t at = kSignatureLength + below(m.size() - kSignatureLength);
        switch (below(5)) {
        case 0:
            m[at] = char(rng());
            break;
        case 1: {  // a damaged size or length field
            uint32_t v = kWords[below(std::size(kWords))];
            for (int b = 0; b < 4 && at + b < m.size(); ++b) m[at + b] = char(v >> (8 * b));
            break;
        }
        case 2:  // a shifted size: the field at a chunk boundary grown or shrunk
            m[at] = char(uint8_t(m[at]) + int(below(41)) - 20);
            break;
        case 3:
            m.resize(at);
            break;
        default:  // a slice repeated, so that sizes no longer match their contents
            m.insert(at, m.substr(kSignatureLength + below(m.size() - kSignatureLength), below(40)));
            break;
        }
    }
    return m;
}

}  // namespace

// Thousands of damaged versions of a valid document: both readers walk each of them to
// its end within a bounded number of calls (and, under the sanitizers, without an
// access outside the data).
TEST(ChunkReaderFuzz, DamagedDocumentsAlwaysEnd) {
    const std::string doc = base_doc();
    {
        OpenedDoc intact(Kind::Memory, doc);
        Walker exact{intact.get()};
        ASSERT_EQ(exact.level(), 0);
    }
    testing_helpers::TempDir dir;
    const std::string path = dir.file("fuzz.dmo");
    std::mt19937 rng(20240531);
    int file_runs = 0;
    for (int round = 0; round < 4000; ++round) {
        std::string m = round == 0 ? doc : mutate(doc, rng);
        // Every chunk header takes 12 bytes of its own and each field read consumes at
        // least 2 bytes or fails, so the calls are bounded by the size.
        long limit = long(m.size()) * 2 + 64;
        for (Kind k : {Kind::Memory, Kind::File}) {
            std::unique_ptr<ChunkReaderC> reader;
            if (k == Kind::Memory) {
                auto mem = std::make_unique<MemChunkReaderC>(nullptr);
                ASSERT_EQ(mem->open_memory(m.data(), uint32_t(m.size()), kSignature, kSignatureLength), 0);
                reader = std::move(mem);
            } else {
                // The file reader costs a file write per case; every 16th case is enough.
                if (round % 16) continue;
                ++file_runs;
                dir.write("fuzz.dmo", m);
                reader = std::make_unique<ChunkReaderC>(nullptr);
                ASSERT_EQ(reader->open(path.c_str(), kSignature, kSignatureLength), 0);
            }
            FieldWalker walker{reader.get(), limit};
            int result = walker.level();
            ASSERT_NE(result, -1) << "round " << round << " " << kind_name(k) << ": the walk did not end";
            // After the walk the reader stays at an end.
            int again = reader->enter_chunk();
            EXPECT_NE(again, kChunkOk) << "round " << round;
        }
    }
    EXPECT_EQ(file_runs, 250);
}
