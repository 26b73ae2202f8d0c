#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

namespace vexcode {
class OutputFile;
}

class FileRefC;
class FileRefListC;

// Result codes of the writer (0 is success). 3 and 5 mean what they mean for the
// reader; 7 is the writer's own.
enum ChunkWriteResult : int {
    kWriteOk = 0,
    kWriteNotOpen = 3,   // no target, a target already open, or chunks not balanced
    kWriteFailed = 5,    // fewer bytes written than given
    kWriteTooLarge = 7,  // a value does not fit its field: a text over 65535 bytes, a chunk over 4 GiB
};

// Writes a chunked document: a signature, then chunks whose size fields are completed
// when they are finished; chunks nest. Every document object saves through slots 3 to
// 6, so the virtual order is binding for plugin libraries. The target is a file or a
// block in memory. The first error is kept and reported again by close().
class ChunkWriterC {
public:
    ChunkWriterC();
    virtual ~ChunkWriterC();

    // Starts a file target and writes the signature; 0 or a result code.
    virtual int open(const char* path, const char* signature, uint32_t signature_length);
    // Ends the target (a file is flushed and closed); 0 when everything was written,
    // else the first error (3 when chunks were left unfinished).
    virtual int close();
    // Writes a header whose size field finish_chunk() completes.
    virtual int start_chunk(uint32_t ident, uint32_t version);
    // Completes the innermost begun chunk: 12 + every byte written since its header.
    // 3 when no chunk is begun.
    virtual int finish_chunk();
    virtual int write(const void* buffer, uint32_t count);
    // A 16-bit length and the bytes, without terminator; a null text is empty. A text
    // over 65535 bytes is refused (7) and nothing is written.
    virtual int write_text(const char* text);
    // The number under which the document stores a file handle: its position in the
    // file list given to set_file_list(); -1 for none, or for a handle that is not in
    // that list. Parameters and keys call this when they save the handles they use.
    virtual int32_t file_number(FileRefC* handle);

    // Starts a memory target (see memory()) and writes the signature; 0 or 3 when a
    // target is open.
    int open_memory(const char* signature, uint32_t signature_length);
    // The bytes of the memory target so far; they stay after close() until the next
    // open.
    const std::vector<uint8_t>& memory() const { return memory_; }
    // Room for a memory target expected to grow to about `bytes`: a big document then
    // skips the copies of its doublings, each of which holds the old bytes and the new.
    void reserve_memory(size_t bytes) { memory_.reserve(bytes); }
    // The bytes of a closed memory target, handed over instead of copied.
    std::vector<uint8_t> take_memory() { return std::move(memory_); }
    bool is_open() const { return open_; }
    // Ends a file target without giving it its name: nothing is written.
    void discard();
    // The list whose positions number the file handles; the document's saver sets it
    // before the objects that use handles save themselves.
    void set_file_list(FileRefListC* list) { file_list_ = list; }

private:
    // Appends to the target; the code of the first failure is kept.
    int put(const void* bytes, uint64_t count);
    int note(int code);

    bool open_ = false;
    FILE* file_ = nullptr;  // null for the memory target
    // The file target is written beside its name and renamed into place by close().
    std::unique_ptr<vexcode::OutputFile> output_;
    std::vector<uint8_t> memory_;
    uint64_t written_ = 0;              // bytes of the target so far, signature included
    std::vector<uint64_t> open_chunks_; // offsets of begun headers
    int first_error_ = kWriteOk;
    FileRefListC* file_list_ = nullptr;  // not owned
};
