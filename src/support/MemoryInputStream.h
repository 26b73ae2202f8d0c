#pragma once

#include "support/InputStream.h"

namespace vexcode {

// Reads from a block it does not own. A read or skip past the end delivers nothing
// and answers -1, leaving the position where it was.
class MemoryInputStream : public InputStream {
public:
    MemoryInputStream(const void* block, int32_t length);

    int32_t read(void* destination, int32_t n) override;
    int32_t skip(int32_t n) override;
    bool rewind() override;
    int32_t size() override;
    void close() override;

    int32_t position() const { return position_; }

protected:
    const uint8_t* block_;
    int32_t length_;
    int32_t position_ = 0;
};

}  // namespace vexcode
