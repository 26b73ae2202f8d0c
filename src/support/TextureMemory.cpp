#include "support/TextureMemory.h"

namespace vexcode {

namespace {
// Signed 32-bit as the info overlay reads it; sums wrap rather than overflow.
uint32_t g_bytes = 0;
}  // namespace

void add_texture_memory(int32_t bytes) { g_bytes += uint32_t(bytes); }

void subtract_texture_memory(int32_t bytes) { g_bytes -= uint32_t(bytes); }

int32_t texture_memory() { return int32_t(g_bytes); }

}  // namespace vexcode
