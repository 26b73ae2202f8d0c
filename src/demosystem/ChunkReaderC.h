#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

class ClassFactoryC;
class FileRefC;

// Result codes shared by every load operation.
enum ChunkResult : int {
    kChunkOk = 0,
    kChunkEnd = 1,          // no more chunks in the enclosing chunk, or past the end of the document
    kChunkSourceEnd = 2,    // end of the source where a chunk header was expected
    kChunkNotOpen = 3,      // source not open, already open, or no chunk open
    kChunkReadFailed = 5,   // a read delivered fewer bytes than asked; also: object cannot be created
    kChunkBadSignature = 6,
};

// Reads a chunked document from a file: a signature, then chunks of a 12-byte header
// (identifier, version, size including the header) and a payload. Read failures are
// sticky. Also collects handle patches, triples and the load's messages. Every
// document object loads through this interface, so the virtual order is binding for
// plugin libraries.
class ChunkReaderC {
public:
    explicit ChunkReaderC(ClassFactoryC* factory);
    virtual ~ChunkReaderC();

    virtual int open(const char* path, const char* signature, uint32_t signature_length);
    virtual int close();
    virtual int enter_chunk();
    virtual uint32_t chunk_ident();
    virtual uint32_t chunk_version();
    virtual uint32_t chunk_payload_size();
    virtual int chunk_depth();
    virtual int skip_to_chunk_end();
    virtual int leave_chunk();
    virtual int read(void* buffer, uint32_t count);
    // Reads a 16-bit length n and n bytes, and stores them with a terminating 0. A text
    // that does not fit buffer_size bytes (terminator included) is a read failure.
    virtual int read_text(char* buffer, uint32_t buffer_size);
    virtual int status_code();
    // The document loader later stores the handle numbered `number` into *field.
    virtual void add_ref_fixup(FileRefC** field, int32_t number);
    virtual void add_triple(uint32_t a, uint32_t b, uint32_t c);
    virtual int ref_fixup_count();
    virtual FileRefC** ref_fixup_field(int index);
    virtual int32_t ref_fixup_number(int index);
    virtual int triple_count();
    // The first, third and second value of a triple, in this slot order.
    virtual uint32_t triple_first(int index);
    virtual uint32_t triple_third(int index);
    virtual uint32_t triple_second(int index);
    virtual ClassFactoryC* factory_of();
    virtual int message_count();
    virtual const char* message_at(int index);
    virtual void add_message(const char* text);
    virtual uint32_t get_size();
    virtual uint32_t get_position();

protected:
    // Implementation state is the implementer's (see ChunkReaderC.cpp).
};
