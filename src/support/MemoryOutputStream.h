#pragma once

#include "support/BufferT.h"
#include "support/OutputStream.h"

namespace vexcode {

// Collects written bytes in a growing block. A write that runs out of memory writes
// nothing and reports 0.
class MemoryOutputStream : public OutputStream {
public:
    int32_t write(const void* source, int32_t n) override;
    void close() override;

    const uint8_t* data() const { return bytes_.data(); }
    int32_t length() const { return bytes_.count(); }
    BufferT<uint8_t>& bytes() { return bytes_; }

private:
    BufferT<uint8_t> bytes_;
};

}  // namespace vexcode
