#include "demosystem/ChunkPortInstall.h"

#include "demosystem/ChunkReaderC.h"
#include "demosystem/ChunkWriterC.h"
#include "support/ChunkPort.h"

static_assert(int(vexcode::kPortOk) == kChunkOk && int(vexcode::kPortNotOpen) == kChunkNotOpen &&
                  int(vexcode::kPortReadFailed) == kChunkReadFailed &&
                  int(vexcode::kPortBadSignature) == kChunkBadSignature,
              "the file source's cache answers with the chunk reader's codes");

namespace {

const vexcode::ChunkPort kPort = {
    [](ChunkReaderC* reader, void* buffer, uint32_t count) { return reader->read(buffer, count); },
    [](ChunkReaderC* reader, char* buffer, uint32_t size) { return reader->read_text(buffer, size); },
    [](ChunkWriterC* writer, const void* buffer, uint32_t count) { return writer->write(buffer, count); },
    [](ChunkWriterC* writer, const char* text) { return writer->write_text(text); },
};

}  // namespace

void install_chunk_port() { vexcode::set_chunk_port(&kPort); }
