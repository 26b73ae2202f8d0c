/*
 * Builds a chunked document into a file or into a growing byte vector. The signature comes first,
 * then chunks, each a 12-byte header of ident, version and size followed by its body.
 * start_chunk() pushes the header's offset on a stack, and finish_chunk() pops it and writes the
 * size into the header's third word. The stack lets chunks nest. Every write passes through put(),
 * which keeps written_ equal to the target's length, so recorded offsets stay valid. The first
 * nonzero result is kept until close(), and on a file target it decides whether the file is kept
 * or dropped.
 */
#include "demosystem/ChunkWriterC.h"

#include <bit>
#include <climits>
#include <cstring>

#include "demosystem/ChunkPortInstall.h"
#include "demosystem/FileRefListC.h"
#include "support/OutputFile.h"

// Header words and length fields are copied as raw host bytes, both by put() and by memcpy.
static_assert(std::endian::native == std::endian::little, "the chunk format is written as raw little-endian words");

ChunkWriterC::ChunkWriterC() { install_chunk_port(); }

ChunkWriterC::~ChunkWriterC() = default;

// Only the first nonzero code is kept. The code comes back unchanged, so callers can write "return
// note(x)".
int ChunkWriterC::note(int code) {
    if (code && !first_error_) first_error_ = code;
    return code;
}

int ChunkWriterC::open(const char* path, const char* signature, uint32_t signature_length) {
    // A null signature is allowed only with length 0, because put() returns before reading the
    // bytes when the count is 0.
    if (open_ || !path || (!signature && signature_length)) return kWriteNotOpen;
    auto output = std::make_unique<vexcode::OutputFile>();
    std::string error;
    // When opening fails, no member has changed yet, so the writer stays closed.
    if (!output->open(path, error) || !output->stream()) return kWriteNotOpen;
    file_ = output->stream();
    output_ = std::move(output);
    // Clears the bytes of an earlier memory target, which memory() would otherwise still show.
    memory_.clear();
    open_ = true;
    written_ = 0;
    open_chunks_.clear();
    first_error_ = kWriteOk;
    // The signature counts in written_, so chunk offsets are positions in the whole target.
    return put(signature, signature_length);
}

int ChunkWriterC::open_memory(const char* signature, uint32_t signature_length) {
    if (open_ || (!signature && signature_length)) return kWriteNotOpen;
    memory_.clear();
    open_ = true;
    written_ = 0;
    open_chunks_.clear();
    first_error_ = kWriteOk;
    return put(signature, signature_length);
}

int ChunkWriterC::close() {
    if (!open_) return kWriteNotOpen;
    // Unfinished chunks count as error 3. That error then makes the branch below drop the file.
    if (!open_chunks_.empty()) note(kWriteNotOpen);
    if (output_) {
        // A full disk may only show when the buffered tail is flushed. A document
        // saved over another replaces it, as a save does, but only once it is whole.
        std::string error;
        if (first_error_) output_->discard();
        else if (!output_->commit(true, error)) note(kWriteFailed);
        output_.reset();
        file_ = nullptr;
    }
    open_ = false;
    open_chunks_.clear();
    return first_error_;
}

// memory_ and first_error_ are left alone; the next open resets both.
void ChunkWriterC::discard() {
    if (output_) output_->discard();
    output_.reset();
    file_ = nullptr;
    open_ = false;
    open_chunks_.clear();
}

int ChunkWriterC::put(const void* bytes, uint64_t count) {
    if (!open_) return kWriteNotOpen;
    if (!count) return kWriteOk;
    if (file_) {
        // written_ grows only by the bytes actually written, so it keeps matching the file
        // position.
        size_t done = std::fwrite(bytes, 1, count, file_);
        written_ += done;
        return done == count ? kWriteOk : note(kWriteFailed);
    }
    const uint8_t* p = static_cast<const uint8_t*>(bytes);
    // The memory target cannot fail short.
    memory_.insert(memory_.end(), p, p + count);
    written_ += count;
    return kWriteOk;
}

int ChunkWriterC::start_chunk(uint32_t ident, uint32_t version) {
    if (!open_) return kWriteNotOpen;
    // The size word starts as 0 and is filled in by finish_chunk().
    uint32_t header[3] = {ident, version, 0};
    uint64_t at = written_;
    int code = put(header, sizeof header);
    // Even a failed header is tracked, so that the matching finish_chunk() balances.
    open_chunks_.push_back(at);
    return code;
}

int ChunkWriterC::finish_chunk() {
    if (!open_) return kWriteNotOpen;
    if (open_chunks_.empty()) return note(kWriteNotOpen);
    uint64_t at = open_chunks_.back();
    open_chunks_.pop_back();
    // The size includes the 12-byte header. With an 8-byte signature, a header at offset 8 and a
    // 20-byte body, written_ is 40, size is 32, and it is stored at offset 16.
    uint64_t size = written_ - at;
    // The chunk is already popped, so its size field stays 0.
    if (size > UINT32_MAX) return note(kWriteTooLarge);
    uint32_t field = uint32_t(size);
    if (!file_) {
        std::memcpy(memory_.data() + at + 8, &field, 4);
        return kWriteOk;
    }
    // Patch the size in place, then go back to the end for what follows.
    if (at + 8 > uint64_t(LONG_MAX) || std::fseek(file_, long(at + 8), SEEK_SET) != 0) return note(kWriteFailed);
    bool done = std::fwrite(&field, 1, 4, file_) == 4;
    // Seeks back to the end even after a failed write, so later data is appended rather than
    // overwriting.
    if (std::fseek(file_, 0, SEEK_END) != 0) done = false;
    return done ? kWriteOk : note(kWriteFailed);
}

int ChunkWriterC::write(const void* buffer, uint32_t count) { return put(buffer, count); }

int ChunkWriterC::write_text(const char* text) {
    if (!open_) return kWriteNotOpen;
    size_t length = text ? std::strlen(text) : 0;
    // Checked before the length is written, so a refused text leaves no bytes behind.
    if (length > 0xFFFF) return note(kWriteTooLarge);
    uint16_t field = uint16_t(length);
    int code = put(&field, 2);
    if (code) return code;
    return put(text, length);
}

// Searches the list linearly; the number is the handle's index there.
int32_t ChunkWriterC::file_number(FileRefC* handle) {
    if (!handle || !file_list_) return -1;
    for (int32_t i = 0, n = file_list_->get_file_count(); i < n; ++i)
        if (file_list_->get_file(i) == handle) return i;
    return -1;
}
