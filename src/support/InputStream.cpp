/*
 * Reads single bytes and little-endian words from any InputStream, throwing on a short read.
 */
#include "support/InputStream.h"

#include "support/RuntimeException.h"

namespace vexcode {

InputStream::~InputStream() = default;

uint8_t readByte(InputStream& in) {
    uint8_t b = 0;
    if (in.read(&b, 1) != 1) VX_THROW("Stream read error!");
    return b;
}

uint16_t readWord(InputStream& in) {
    uint8_t b[2] = {0, 0};
    if (in.read(b, 2) != 2) VX_THROW("Stream read error!");
    // For the bytes 0x34, 0x12 the word is 0x1234.
    return uint16_t(b[0] | (b[1] << 8));
}

}  // namespace vexcode
