#include "demosystem/ChunkReaderC.h"

#include <bit>
#include <climits>
#include <cstdarg>
#include <cstring>

#include "demosystem/ChunkPortInstall.h"

// Numbers are stored little-endian and read as raw bytes.
static_assert(std::endian::native == std::endian::little, "the chunk format is read as raw little-endian words");

ChunkReaderC::ChunkReaderC(ClassFactoryC* factory) : factory_(factory) { install_chunk_port(); }

ChunkReaderC::~ChunkReaderC() { close(); }

int ChunkReaderC::open(const char* path, const char* signature, uint32_t signature_length) {
    if (has_source() || !path || (!signature && signature_length)) return kChunkNotOpen;
    FILE* file = std::fopen(path, "rb");
    if (!file) return kChunkNotOpen;

    // The signature is compared piece by piece, so its length never sizes a buffer.
    bool same = true;
    for (uint32_t done = 0; same && done < signature_length;) {
        char piece[256];
        uint32_t want = signature_length - done < sizeof piece ? signature_length - done : uint32_t(sizeof piece);
        same = std::fread(piece, 1, want, file) == want && std::memcmp(piece, signature + done, want) == 0;
        done += want;
    }
    // A directory opens on this system but cannot be read: that is not a document
    // in the wrong format.
    if (std::ferror(file)) {
        std::fclose(file);
        return kChunkNotOpen;
    }
    if (!same) {
        std::fclose(file);
        return kChunkBadSignature;
    }
    long size = -1;
    if (std::fseek(file, 0, SEEK_END) == 0) size = std::ftell(file);
    if (size < 0 || std::fseek(file, long(signature_length), SEEK_SET) != 0) {
        std::fclose(file);
        return kChunkNotOpen;
    }
    file_ = file;
    source_bytes_ = uint64_t(size);
    pos_ = signature_length;
    status_ = kChunkOk;
    failure_.clear();
    chunks_.clear();
    return kChunkOk;
}

int ChunkReaderC::attach_memory(const void* block, uint32_t size, const char* signature, uint32_t signature_length) {
    if (has_source() || !block || size == 0 || (!signature && signature_length)) return kChunkNotOpen;
    status_ = kChunkOk;
    failure_.clear();
    chunks_.clear();
    // No signature (null, length 0) matches every block; memcmp must not see the null.
    if (signature_length > size || (signature_length && std::memcmp(block, signature, signature_length) != 0))
        return kChunkBadSignature;
    block_ = static_cast<const uint8_t*>(block);
    source_bytes_ = size;
    pos_ = signature_length;
    return kChunkOk;
}

int ChunkReaderC::close() {
    if (file_) std::fclose(file_);
    file_ = nullptr;
    block_ = nullptr;
    pos_ = 0;
    source_bytes_ = 0;
    chunks_.clear();
    return kChunkOk;
}

bool ChunkReaderC::at_source_end() const {
    if (file_) return std::feof(file_) != 0;
    return pos_ + 1 >= source_bytes_;
}

uint64_t ChunkReaderC::end_limit() const { return file_ ? source_bytes_ : source_bytes_ - 1; }

uint32_t ChunkReaderC::source_read(void* buffer, uint32_t count) {
    if (file_) {
        size_t got = std::fread(buffer, 1, count, file_);
        pos_ += got;
        return uint32_t(got);
    }
    uint64_t left = source_bytes_ - pos_;
    uint32_t got = left < count ? uint32_t(left) : count;
    if (got) std::memcpy(buffer, block_ + pos_, got);
    pos_ += got;
    return got;
}

bool ChunkReaderC::source_seek(uint64_t pos) {
    if (file_) {
        if (pos > uint64_t(LONG_MAX) || std::fseek(file_, long(pos), SEEK_SET) != 0) return false;
        pos_ = pos;
        return true;
    }
    pos_ = pos < source_bytes_ ? pos : source_bytes_;
    return true;
}

void ChunkReaderC::note_failure(const char* format, ...) {
    if (!failure_.empty()) return;
    char text[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    failure_ = text;
}

int ChunkReaderC::fail(int code) {
    status_ = code;
    return code;
}

int ChunkReaderC::enter_chunk() {
    if (status_) return status_;
    if (!has_source()) return kChunkNotOpen;
    uint64_t start = pos_;
    if (!chunks_.empty() && start >= chunks_.back().end) return kChunkEnd;
    if (at_source_end()) return kChunkSourceEnd;

    uint32_t ident, version, size;
    const char* const container = chunks_.empty() ? "document" : "chunk it is in";
    // A truncated header is reported but not sticky: the next call finds the end of
    // the source.
    if (source_read(&ident, 4) != 4 || source_read(&version, 4) != 4 || source_read(&size, 4) != 4) {
        note_failure("truncated chunk header at offset %llu: %llu bytes left in the document where 12 are needed",
                     (unsigned long long)start, (unsigned long long)(source_bytes_ - start));
        return kChunkReadFailed;
    }
    // A size below 12 would end before its own payload and send leave_chunk()
    // backwards, so a load loop could read the same chunk forever. A chunk that claims
    // more bytes than its parent or the source hold is truncated or damaged; loading
    // it would read its neighbours as its own fields.
    uint64_t end = start + size;
    uint64_t limit = chunks_.empty() ? source_bytes_ : chunks_.back().end;
    if (size < 12) {
        note_failure("the chunk at offset %llu has size %u, below 12, the size of its own header",
                     (unsigned long long)start, size);
        return fail(kChunkReadFailed);
    }
    if (end > limit) {
        note_failure("the chunk at offset %llu (size %u) runs %llu bytes past the end of the %s",
                     (unsigned long long)start, size, (unsigned long long)(end - limit), container);
        return fail(kChunkReadFailed);
    }
    chunks_.push_back(OpenChunk{ident, version, size - 12, end, 0});
    return kChunkOk;
}

uint32_t ChunkReaderC::chunk_ident() { return chunks_.empty() ? 0 : chunks_.back().ident; }
uint32_t ChunkReaderC::chunk_version() { return chunks_.empty() ? 0 : chunks_.back().version; }
uint32_t ChunkReaderC::chunk_payload_size() { return chunks_.empty() ? 0 : chunks_.back().payload_size; }
int ChunkReaderC::chunk_depth() { return int(chunks_.size()); }

int ChunkReaderC::skip_to_chunk_end() {
    if (status_) return status_;
    if (!has_source() || chunks_.empty()) return kChunkNotOpen;
    uint64_t end = chunks_.back().end;
    chunks_.pop_back();
    if (!source_seek(end)) {
        note_failure("cannot move to offset %llu, the end of a chunk", (unsigned long long)end);
        return fail(kChunkReadFailed);
    }
    return kChunkOk;
}

int ChunkReaderC::leave_chunk() {
    if (status_) return status_;
    if (!has_source() || chunks_.empty()) return kChunkNotOpen;
    int skipped = skip_to_chunk_end();
    if (skipped) return skipped;
    if (pos_ >= end_limit()) status_ = kChunkEnd;
    return kChunkOk;
}

int ChunkReaderC::read(void* buffer, uint32_t count) {
    if (status_) return status_;
    if (!has_source() || chunks_.empty()) return kChunkNotOpen;
    const uint64_t at = pos_;
    if (count && source_read(buffer, count) != count) {
        note_failure("a field of %u bytes at offset %llu runs past the end of the document", count,
                     (unsigned long long)at);
        return fail(kChunkReadFailed);
    }
    return kChunkOk;
}

int ChunkReaderC::read_text(char* buffer, uint32_t buffer_size) {
    if (status_) return status_;
    if (!has_source() || chunks_.empty()) return kChunkNotOpen;
    // Whatever goes wrong, the caller is left with an empty text rather than garbage.
    if (buffer_size) buffer[0] = 0;
    uint16_t length;
    const uint64_t at = pos_;
    if (source_read(&length, 2) != 2) {
        note_failure("a text at offset %llu runs past the end of the document", (unsigned long long)at);
        return fail(kChunkReadFailed);
    }
    if (uint32_t(length) + 1 > buffer_size) {
        note_failure("a text of %u characters at offset %llu is longer than the %u its reader takes", unsigned(length),
                     (unsigned long long)at, buffer_size ? buffer_size - 1 : 0);
        return fail(kChunkReadFailed);
    }
    if (length && source_read(buffer, length) != length) {
        buffer[0] = 0;
        note_failure("a text of %u characters at offset %llu runs past the end of the document", unsigned(length),
                     (unsigned long long)at);
        return fail(kChunkReadFailed);
    }
    buffer[length] = 0;
    return kChunkOk;
}

int ChunkReaderC::status_code() { return status_; }

void ChunkReaderC::add_ref_fixup(FileRefC** field, int32_t number) { fixups_.push_back(RefFixup{field, number}); }

void ChunkReaderC::add_triple(uint32_t a, uint32_t b, uint32_t c) { triples_.push_back(Triple{a, b, c}); }

int ChunkReaderC::ref_fixup_count() { return int(fixups_.size()); }

FileRefC** ChunkReaderC::ref_fixup_field(int index) {
    return index >= 0 && size_t(index) < fixups_.size() ? fixups_[index].field : nullptr;
}

int32_t ChunkReaderC::ref_fixup_number(int index) {
    return index >= 0 && size_t(index) < fixups_.size() ? fixups_[index].number : -1;
}

int ChunkReaderC::triple_count() { return int(triples_.size()); }

uint32_t ChunkReaderC::triple_first(int index) {
    return index >= 0 && size_t(index) < triples_.size() ? triples_[index].first : 0;
}

uint32_t ChunkReaderC::triple_third(int index) {
    return index >= 0 && size_t(index) < triples_.size() ? triples_[index].third : 0;
}

uint32_t ChunkReaderC::triple_second(int index) {
    return index >= 0 && size_t(index) < triples_.size() ? triples_[index].second : 0;
}

ClassFactoryC* ChunkReaderC::factory_of() { return factory_; }

int ChunkReaderC::message_count() { return int(messages_.size()); }

const char* ChunkReaderC::message_at(int index) {
    return index >= 0 && size_t(index) < messages_.size() ? messages_[index].c_str() : nullptr;
}

void ChunkReaderC::add_message(const char* text) { messages_.emplace_back(text ? text : ""); }

uint32_t ChunkReaderC::get_size() {
    if (!file_) return 0;
    return source_bytes_ > UINT32_MAX ? UINT32_MAX : uint32_t(source_bytes_);
}

uint32_t ChunkReaderC::get_position() {
    if (!file_) return 0;
    return pos_ > UINT32_MAX ? UINT32_MAX : uint32_t(pos_);
}
