#pragma once

#include <cstdint>

namespace vexcode {

// A source of bytes. The operations never throw: they answer -1, false or a short
// count. The virtual order is binding (plugins hold streams across the boundary).
class InputStream {
public:
    // Delivers up to n bytes; the count delivered, or -1 on error.
    virtual int32_t read(void* destination, int32_t n) = 0;
    // n when the position moved forward by n bytes, -1 otherwise.
    virtual int32_t skip(int32_t n) = 0;
    // Back to the first byte.
    virtual bool rewind() = 0;
    // Total length in bytes, -1 when unknown.
    virtual int32_t size() = 0;
    // Releases what the stream reads from.
    virtual void close() = 0;
    virtual ~InputStream();
};

// One byte / a little-endian 16-bit word; a short read throws "Stream read error!".
uint8_t readByte(InputStream& in);
uint16_t readWord(InputStream& in);

}  // namespace vexcode
