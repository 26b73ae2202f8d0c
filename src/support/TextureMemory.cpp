#include "support/TextureMemory.h"

namespace vexcode {

namespace {
int32_t g_bytes = 0;
}

int32_t texture_memory_add(int32_t delta) {
    // Wrapping arithmetic: a count that overflows must not be undefined behaviour.
    g_bytes = int32_t(uint32_t(g_bytes) + uint32_t(delta));
    return g_bytes;
}

int32_t texture_memory_bytes() { return g_bytes; }

}  // namespace vexcode
