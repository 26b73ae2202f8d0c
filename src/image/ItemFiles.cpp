#include "image/ItemFiles.h"

#include <cstdio>

#include "demosystem/ChunkLoop.h"
#include "demosystem/ChunkReaderC.h"
#include "demosystem/ChunkWriterC.h"
#include "demosystem/DemoInterfaceC.h"
#include "support/Alloc.h"
#include "support/InputStream.h"

namespace vexcode {

void FileBytes::release() {
    free_bytes(data);
    data = nullptr;
    size = 0;
}

void FileBytes::moveTo(FileBytes& to) {
    if (&to == this) return;
    to.release();
    to.data = data;
    to.size = size;
    data = nullptr;
    size = 0;
}

bool readWholeInput(InputStream& in, FileBytes& out) {
    if (!in.rewind()) return false;
    const int32_t size = in.size();
    if (size < 0) return false;
    auto* block = static_cast<uint8_t*>(alloc_bytes(size_t(size)));
    if (!block) return false;
    if (size > 0 && in.read(block, size) != size) {
        free_bytes(block);
        return false;
    }
    out.release();
    out.data = block;
    out.size = size;
    return true;
}

int readBytesField(ChunkReaderC* reader, FileBytes& out) {
    uint32_t size = 0;
    int result = reader->read(&size, sizeof size);
    if (result != 0) return result;
    // A size beyond what the chunk holds is damage, not a reason to allocate it. The
    // reader's position inside the chunk is unknown here, so the whole payload bounds it.
    if (size > reader->chunk_payload_size()) return kChunkReadFailed;
    auto* block = static_cast<uint8_t*>(alloc_bytes(size));
    if (!block) return kChunkReadFailed;
    if (size) result = reader->read(block, size);
    if (result != 0) {
        free_bytes(block);
        return result;
    }
    out.release();
    out.data = block;
    out.size = int32_t(size);
    return 0;
}

int writeBytesField(ChunkWriterC* writer, const FileBytes& bytes) {
    const uint32_t size = uint32_t(bytes.data ? bytes.size : 0);
    int result = writer->write(&size, sizeof size);
    if (result == 0 && size) result = writer->write(bytes.data, size);
    return result;
}

int saveNamedFile(ChunkWriterC* writer, const char* name, const FileBytes& bytes) {
    int result = writer->start_chunk(0x1000, 1);
    if (result == 0) result = write_name(writer, name);
    if (result == 0) result = writer->finish_chunk();
    if (result == 0) result = writer->start_chunk(0x2000, 1);
    if (result == 0) result = writeBytesField(writer, bytes);
    if (result == 0) result = writer->finish_chunk();
    return result;
}

int loadNamedFile(ChunkReaderC* reader, MString& name, FileBytes& bytes) {
    return load_chunk_loop(reader, [&](uint32_t ident, uint32_t version) -> int {
        if (version != 1) return kChunkOk;
        if (ident == 0x1000) {
            char text[256];
            int read = reader->read_text(text, sizeof text);
            if (read == kChunkOk) name = text;
            return read;
        }
        if (ident == 0x2000) return readBytesField(reader, bytes);
        return kChunkOk;
    });
}

void resolveImportPath(const char* path, DemoInterfaceC* demo, ImportPath& out) {
    std::snprintf(out.folder, sizeof out.folder, "%s", demo ? demo->get_document_folder() : "");
    std::snprintf(out.name, sizeof out.name, "%s", demo ? demo->make_relative(path) : (path ? path : ""));
}

}  // namespace vexcode
