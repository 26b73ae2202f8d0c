#pragma once

#include <cstdint>
#include <cstring>

#include "demosystem/ChunkReaderC.h"
#include "demosystem/ChunkWriterC.h"

// The load loop every document object shares. `handle(ident, version)` reads a chunk
// it knows (skipping unknown identifiers and versions it does not accept) and returns
// 0, or an error. Whatever a handler leaves unread is skipped. Returns 0 when the
// enclosing chunk (or the document) has no more chunks, else the first error.
template <typename Handler>
int load_chunk_loop(ChunkReaderC* reader, Handler&& handle) {
    for (;;) {
        int opened = reader->enter_chunk();
        if (opened == kChunkEnd) return kChunkOk;
        if (opened != kChunkOk) return opened;
        int handled = handle(reader->chunk_ident(), reader->chunk_version());
        reader->leave_chunk();
        if (handled != kChunkOk && handled != kChunkEnd) return handled;
    }
}

// Names are saved as at most their first 255 characters.
inline int write_name(ChunkWriterC* writer, const char* name) {
    char cut[256];
    size_t n = name ? std::strlen(name) : 0;
    if (n > 255) n = 255;
    if (n) std::memcpy(cut, name, n);
    cut[n] = 0;
    return writer->write_text(cut);
}
