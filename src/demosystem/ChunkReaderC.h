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
// plugin libraries. MemChunkReaderC reads a block in memory through the same code.
class ChunkReaderC {
public:
    explicit ChunkReaderC(ClassFactoryC* factory);
    virtual ~ChunkReaderC();

    // 3 when a source is open or the file cannot be opened, 6 when the signature
    // differs (the file is closed again), else 0 with the reader on the first chunk.
    virtual int open(const char* path, const char* signature, uint32_t signature_length);
    virtual int close();
    // Opens the next chunk: 0; 1 when the enclosing chunk has no more; 2 at the end of
    // the source; 3 without a source; 5 for a damaged header (truncated, a size below
    // 12, or an end beyond the enclosing chunk or the source).
    virtual int enter_chunk();
    virtual uint32_t chunk_ident();
    virtual uint32_t chunk_version();
    virtual uint32_t chunk_payload_size();
    virtual int chunk_depth();
    // Moves past the innermost chunk, whatever of it was not read, and closes it.
    virtual int skip_to_chunk_end();
    // skip_to_chunk_end; at the end of the source the reader then stays at 1 (the
    // document is finished).
    virtual int leave_chunk();
    // Raw bytes; not limited to the current chunk. A short read is sticky (5).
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
    // Null for an index out of range.
    virtual const char* message_at(int index);
    virtual void add_message(const char* text);
    // Size and read position of a file source; 0 for a memory source and without one.
    virtual uint32_t get_size();
    virtual uint32_t get_position();

    // What the first failure of the open source was, where the reader can tell: a
    // damaged chunk header or a field that runs past the end, with its offset from the
    // start of the document. Empty while nothing failed. Not virtual: it adds nothing
    // to the interface plugins call.
    const std::string& failure() const { return failure_; }

protected:
    // Starts a memory source over a block that the caller keeps alive; the rules of
    // open() apply.
    int attach_memory(const void* block, uint32_t size, const char* signature, uint32_t signature_length);

private:
    struct OpenChunk {
        uint32_t ident;
        uint32_t version;
        uint32_t payload_size;
        uint64_t end;  // absolute position after the payload
        uint32_t reserved;
    };
    struct RefFixup {
        FileRefC** field;
        int32_t number;
    };
    struct Triple {
        uint32_t first, second, third;
    };

    bool has_source() const { return file_ || block_; }
    // The two readers see the end of their source differently: a file at its
    // end-of-file indicator, a block one byte before its end.
    bool at_source_end() const;
    // Where leave_chunk() declares the document finished.
    uint64_t end_limit() const;
    // Copies up to count bytes; the count delivered.
    uint32_t source_read(void* buffer, uint32_t count);
    // False when a file cannot seek there; a block's position stops at its end.
    bool source_seek(uint64_t pos);
    int fail(int code);
    // Keeps the first failure's description (printf-style).
    void note_failure(const char* format, ...) __attribute__((format(printf, 2, 3)));

    FILE* file_ = nullptr;
    const uint8_t* block_ = nullptr;  // owned by the caller
    uint64_t pos_ = 0;                // kept here so that no call asks the file; never beyond a block's end
    uint64_t source_bytes_ = 0;       // the whole source, signature included
    int status_ = 0;
    std::vector<OpenChunk> chunks_;
    std::vector<RefFixup> fixups_;
    std::vector<Triple> triples_;
    std::vector<std::string> messages_;
    ClassFactoryC* factory_;
    std::string failure_;
};
