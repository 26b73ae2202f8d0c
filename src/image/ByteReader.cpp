#include "image/ByteReader.h"

#include <algorithm>
#include <cstring>

#include "support/InputStream.h"
#include "support/RuntimeException.h"

namespace vexcode {

ByteReader::ByteReader(InputStream& in) : in_(in), size_(in.size()) {}

void ByteReader::fill() {
    int64_t want = 1;
    if (size_ >= 0) want = std::min<int64_t>(int64_t(sizeof buffer_), size_ - fetched_);
    if (want <= 0) VX_THROW("Stream read error!");
    const int32_t got = in_.read(buffer_, int32_t(want));
    if (got <= 0) VX_THROW("Stream read error!");
    fetched_ += got;
    next_ = buffer_;
    end_ = buffer_ + got;
}

void ByteReader::bytes(void* destination, int64_t n) {
    auto* out = static_cast<uint8_t*>(destination);
    while (n > 0) {
        if (next_ == end_) fill();
        const int64_t take = std::min<int64_t>(n, end_ - next_);
        std::memcpy(out, next_, size_t(take));
        out += take;
        next_ += take;
        n -= take;
    }
}

void ByteReader::skip(int64_t n) {
    while (n > 0) {
        if (next_ == end_) fill();
        const int64_t take = std::min<int64_t>(n, end_ - next_);
        next_ += take;
        n -= take;
    }
}

int64_t ByteReader::remaining() const { return size_ < 0 ? -1 : size_ - fetched_ + (end_ - next_); }

}  // namespace vexcode
