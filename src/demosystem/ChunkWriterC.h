#pragma once

#include <cstdint>

// Writes a chunked document: a signature, then chunks whose size fields are completed
// when they are finished; chunks nest. Every document object saves through slots 3 to
// 6, so the virtual order is binding for plugin libraries. The target is a file or a
// block in memory.
class ChunkWriterC {
public:
    ChunkWriterC();
    virtual ~ChunkWriterC();

    // Starts a file target and writes the signature; 0 or a result code.
    virtual int open(const char* path, const char* signature, uint32_t signature_length);
    // Ends the target (a file is flushed and closed); 0 when everything was written.
    virtual int close();
    virtual int start_chunk(uint32_t ident, uint32_t version);
    virtual int finish_chunk();
    virtual int write(const void* buffer, uint32_t count);
    // A 16-bit length and the bytes, without terminator.
    virtual int write_text(const char* text);
};
