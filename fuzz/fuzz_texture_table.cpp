// The engine's texture table read from arbitrary chunk contents: the version, a count
// that may claim anything, and per entry two texts, flags, a file number and a slot.
// Reading must stay inside the chunk and allocate no more than the entries present.
#include <cstddef>
#include <cstdint>

#include "demosystem/ChunkWriterC.h"
#include "demosystem/MemChunkReaderC.h"
#include "engine/TextureManager.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 20) return 0;
    ChunkWriterC w;
    if (w.open_memory("TEXT", 4) != 0) return 0;
    w.start_chunk(0x2000, 1);
    w.write(data, uint32_t(size));
    w.finish_chunk();
    w.close();
    MemChunkReaderC r(nullptr);
    if (r.open_memory(w.memory().data(), uint32_t(w.memory().size()), "TEXT", 4) != 0) return 0;
    if (r.enter_chunk() != 0) return 0;
    vexcode::TextureManager textures(nullptr);
    (void)textures.load(r);
    for (int32_t h = 1; h <= textures.count(); ++h) (void)textures.entry(h).name.length();
    return 0;
}
