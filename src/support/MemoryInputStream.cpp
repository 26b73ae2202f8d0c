#include "support/MemoryInputStream.h"

#include <cstring>

namespace vexcode {

MemoryInputStream::MemoryInputStream(const void* block, int32_t length)
    : block_(static_cast<const uint8_t*>(block)), length_(block && length > 0 ? length : 0) {}

int32_t MemoryInputStream::read(void* destination, int32_t n) {
    if (n < 0 || int64_t(position_) + n > length_) return -1;
    if (n > 0) std::memcpy(destination, block_ + position_, size_t(n));
    position_ += n;
    return n;
}

int32_t MemoryInputStream::skip(int32_t n) {
    if (n < 0 || int64_t(position_) + n > length_) return -1;
    position_ += n;
    return n;
}

bool MemoryInputStream::rewind() {
    position_ = 0;
    return true;
}

int32_t MemoryInputStream::size() { return length_; }

void MemoryInputStream::close() {}

}  // namespace vexcode
