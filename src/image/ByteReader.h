#pragma once

#include <cstdint>

namespace vexcode {

class InputStream;

// Buffered reading for the run-length decoders, which would otherwise make one
// virtual call per byte. A memory stream refuses a read past its end outright, so
// when the stream's size is known no request goes beyond it; when it is unknown the
// reader falls back to single bytes. Every short read throws "Stream read error!".
class ByteReader {
public:
    explicit ByteReader(InputStream& in);

    uint8_t byte() {
        if (next_ == end_) fill();
        return *next_++;
    }
    uint16_t word() {
        const uint8_t low = byte();
        return uint16_t(low | (byte() << 8));
    }
    void bytes(void* destination, int64_t n);
    void skip(int64_t n);
    // Bytes left in the stream after what has been consumed; -1 when unknown.
    int64_t remaining() const;

private:
    void fill();

    InputStream& in_;
    int64_t size_;
    int64_t fetched_ = 0;  // bytes taken from the stream into the buffer so far
    uint8_t buffer_[4096];
    const uint8_t* next_ = buffer_;
    const uint8_t* end_ = buffer_;
};

}  // namespace vexcode
