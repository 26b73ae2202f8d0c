#include "support/MemoryOutputStream.h"

namespace vexcode {

int32_t MemoryOutputStream::write(const void* source, int32_t n) {
    if (n <= 0) return 0;
    try {
        bytes_.append(static_cast<const uint8_t*>(source), n);
    } catch (const RuntimeException&) {
        return 0;
    }
    return n;
}

void MemoryOutputStream::close() {}

}  // namespace vexcode
