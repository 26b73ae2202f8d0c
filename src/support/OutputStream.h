#pragma once

#include <cstdint>

namespace vexcode {

// A sink of bytes. The virtual order is binding.
class OutputStream {
public:
    // The count of bytes written.
    virtual int32_t write(const void* source, int32_t n) = 0;
    virtual void close() = 0;
    virtual ~OutputStream();
};

// One byte / a 16-bit word, low byte first; a short write throws "Stream write error!".
void writeByte(OutputStream& out, uint8_t value);
void writeWord(OutputStream& out, uint16_t value);

}  // namespace vexcode
