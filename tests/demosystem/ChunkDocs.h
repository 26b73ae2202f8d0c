#pragma once

// Documents and reader helpers shared by the chunk tests.

#include <cstdint>
#include <memory>
#include <string>

#include "demosystem/ChunkReaderC.h"
#include "demosystem/MemChunkReaderC.h"
#include "helpers/TempDir.h"

namespace chunk_docs {

constexpr char kSignature[] = "VORNA|VELKARAM";
constexpr uint32_t kSignatureLength = 14;

// Bytes put together by hand, for documents that the writer cannot produce.
struct Bytes {
    std::string s;
    Bytes& raw(const std::string& b) {
        s += b;
        return *this;
    }
    Bytes& u16(uint16_t v) { return raw(std::string(reinterpret_cast<const char*>(&v), 2)); }
    Bytes& u32(uint32_t v) { return raw(std::string(reinterpret_cast<const char*>(&v), 4)); }
    Bytes& header(uint32_t ident, uint32_t version, uint32_t size) { return u32(ident).u32(version).u32(size); }
};

inline Bytes signed_doc() { return Bytes{}.raw(kSignature); }

enum class Kind { File, Memory };
inline const char* kind_name(Kind k) { return k == Kind::File ? "File" : "Memory"; }

// One reader over the given bytes, as a file or as a memory block; keeps alive what
// the reader reads from.
class OpenedDoc {
public:
    OpenedDoc(Kind kind, std::string bytes) : bytes_(std::move(bytes)) {
        if (kind == Kind::File) {
            reader_ = std::make_unique<ChunkReaderC>(nullptr);
            dir_ = std::make_unique<testing_helpers::TempDir>();
            std::string path = dir_->write("doc.dmo", bytes_);
            open_code = reader_->open(path.c_str(), kSignature, kSignatureLength);
        } else {
            auto mem = std::make_unique<MemChunkReaderC>(nullptr);
            open_code = mem->open_memory(bytes_.data(), uint32_t(bytes_.size()), kSignature, kSignatureLength);
            reader_ = std::move(mem);
        }
    }
    ChunkReaderC* operator->() { return reader_.get(); }
    ChunkReaderC* get() { return reader_.get(); }

    int open_code = -1;

private:
    std::unique_ptr<testing_helpers::TempDir> dir_;  // only for a file
    std::string bytes_;
    std::unique_ptr<ChunkReaderC> reader_;
};

// Walks a whole tree with the load loop's shape: chunks whose identifier has 0x2000
// set are containers and are entered, the others have their payload read in full.
// Returns what ends the top level (0 for the normal end) and stops with -1 after
// `limit` reader calls, so a reader that loops shows as a failure, not a hang.
struct Walker {
    ChunkReaderC* reader;
    long limit = 100000;
    long calls = 0;

    int level() {
        for (;;) {
            if (++calls > limit) return -1;
            int code = reader->enter_chunk();
            if (code == kChunkEnd) return kChunkOk;
            if (code != kChunkOk) return code;
            int handled = kChunkOk;
            if (reader->chunk_ident() & 0x2000) {
                handled = level();
            } else {
                for (uint32_t left = reader->chunk_payload_size(); left && handled == kChunkOk;) {
                    char piece[512];
                    uint32_t n = left < sizeof piece ? left : uint32_t(sizeof piece);
                    handled = reader->read(piece, n);
                    left -= n;
                    if (++calls > limit) return -1;
                }
            }
            if (handled == -1) return -1;
            reader->leave_chunk();
            if (handled != kChunkOk && handled != kChunkEnd) return handled;
        }
    }
};

}  // namespace chunk_docs
