#pragma once

#include <cstdint>

// The document's chunk reader and writer belong to the demo system, which builds on
// this library. The file source saves and loads its cache (its bytes are written here)
// through four of their operations, which it reaches through this table and never by
// their classes. The demo system installs the table whenever it constructs a reader or
// a writer, so a file source handed one always finds it.
class ChunkReaderC;
class ChunkWriterC;

namespace vexcode {

struct ChunkPort {
    int (*read)(ChunkReaderC* reader, void* buffer, uint32_t count);
    int (*read_text)(ChunkReaderC* reader, char* buffer, uint32_t buffer_size);
    int (*write)(ChunkWriterC* writer, const void* buffer, uint32_t count);
    int (*write_text)(ChunkWriterC* writer, const char* text);
};

// The chunk reader's result codes that the cache answers with itself (the demo system
// checks that they are its own).
enum ChunkPortResult : int32_t {
    kPortOk = 0,
    kPortNotOpen = 3,
    kPortReadFailed = 5,
    kPortBadSignature = 6,
};

// Installs the table (which must live as long as the process); null before any.
void set_chunk_port(const ChunkPort* port);
const ChunkPort* chunk_port();

}  // namespace vexcode
