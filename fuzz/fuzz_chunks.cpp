// The chunk reader walking arbitrary bytes: the signature check, then every chunk it
// hands out, entered when its identifier marks a container (0x2000 set, as documents
// number their sub-objects) and otherwise read as a mix of texts, words, skips and
// size queries until the reader refuses. Every call must stay inside the block.
#include <cstddef>
#include <cstdint>

#include "demosystem/ChunkReaderC.h"
#include "demosystem/MemChunkReaderC.h"

namespace {

constexpr char kSignature[] = "VORNA|VELKARAM";

void walk(ChunkReaderC& r, uint32_t depth, long& budget) {
    while (budget-- > 0) {
        if (r.enter_chunk() != kChunkOk) return;
        (void)r.chunk_version();
        (void)r.chunk_depth();
        uint32_t ident = r.chunk_ident();
        if ((ident & 0x2000) && depth < 64) {
            walk(r, depth + 1, budget);
        } else {
            char text[256];
            uint8_t words[16];
            uint32_t left = r.chunk_payload_size();
            for (uint32_t i = 0; i < 8 && budget-- > 0; ++i) {
                int code;
                switch ((ident + i) % 4) {
                case 0: code = r.read_text(text, sizeof text); break;
                case 1: code = r.read(words, 4); break;
                case 2: code = r.read(words, left % sizeof words); break;
                default: code = r.skip_to_chunk_end(); break;
                }
                if (code != kChunkOk) break;
            }
        }
        r.leave_chunk();
        if (r.status_code() != kChunkOk && r.status_code() != kChunkEnd) return;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 0xFFFFFFFFu) return 0;
    MemChunkReaderC reader(nullptr);
    if (reader.open_memory(data, uint32_t(size), kSignature, sizeof kSignature - 1) != kChunkOk) return 0;
    long budget = 100000;
    walk(reader, 0, budget);
    (void)reader.get_position();
    reader.close();
    return 0;
}
