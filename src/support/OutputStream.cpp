#include "support/OutputStream.h"

#include "support/RuntimeException.h"

namespace vexcode {

OutputStream::~OutputStream() = default;

void writeByte(OutputStream& out, uint8_t value) {
    if (out.write(&value, 1) != 1) VX_THROW("Stream write error!");
}

void writeWord(OutputStream& out, uint16_t value) {
    uint8_t b[2] = {uint8_t(value & 0xFF), uint8_t(value >> 8)};
    if (out.write(b, 2) != 2) VX_THROW("Stream write error!");
}

}  // namespace vexcode
