#pragma once

#include <cstdint>

#include "demosystem/ChunkReaderC.h"

// Reads a chunked document from a block in memory (the document taken from the
// archive). The block stays the caller's and must outlive the reader. Differences
// from the file reader: the end of the source is reached one byte before the block's
// end, and get_size / get_position report 0. The virtual order (after the file
// reader's) is binding for plugin libraries.
class MemChunkReaderC : public ChunkReaderC {
public:
    explicit MemChunkReaderC(ClassFactoryC* factory);
    ~MemChunkReaderC() override;

    // 3 when a source is open or the block is null or empty; 6 (and no source) when
    // the block does not start with the signature; else 0, on the first chunk.
    virtual int open_memory(const void* block, uint32_t size, const char* signature, uint32_t signature_length);
};
