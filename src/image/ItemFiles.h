#pragma once

#include <cstdint>

#include "support/MString.h"

class ChunkReaderC;
class ChunkWriterC;
class DemoInterfaceC;

namespace vexcode {

class InputStream;

// The bytes of a picture file that an importer's item keeps, so that the document
// carries the file. `data` is an alloc_bytes block owned by whoever holds the struct.
struct FileBytes {
    uint8_t* data = nullptr;
    int32_t size = 0;

    void release();
    // Hands the block over to `to` (which releases its own first).
    void moveTo(FileBytes& to);
};

// Rewinds the stream and reads all of it; false on any failure (nothing kept).
bool readWholeInput(InputStream& in, FileBytes& out);
// A 32-bit size and that many bytes from the current chunk: 0, the reader's code, or
// 5 when the size goes beyond the chunk or memory runs out.
int readBytesField(ChunkReaderC* reader, FileBytes& out);
int writeBytesField(ChunkWriterC* writer, const FileBytes& bytes);

// The chunks of an item made from one picture file: its name (chunk 0x1000) and its
// bytes (chunk 0x2000), both version 1. Loading skips other chunks and versions and
// answers the reader's code.
int saveNamedFile(ChunkWriterC* writer, const char* name, const FileBytes& bytes);
int loadNamedFile(ChunkReaderC* reader, MString& name, FileBytes& bytes);

// Where an importer finds a file it is asked to load: the interface's document folder
// and the name relative to it (copied, as the interface's buffer is shared).
struct ImportPath {
    char name[1024];
    char folder[1024];
};
void resolveImportPath(const char* path, DemoInterfaceC* demo, ImportPath& out);

}  // namespace vexcode
