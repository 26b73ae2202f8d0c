#include "demosystem/MemChunkReaderC.h"

// The chunk algorithms live in the base, which knows both kinds of source; this class
// only adds the way to start a memory source.
MemChunkReaderC::MemChunkReaderC(ClassFactoryC* factory) : ChunkReaderC(factory) {}

MemChunkReaderC::~MemChunkReaderC() = default;

int MemChunkReaderC::open_memory(const void* block, uint32_t size, const char* signature, uint32_t signature_length) {
    return attach_memory(block, size, signature, signature_length);
}
