#pragma once

#include <cstdint>

namespace vexcode {

// The process-wide count of bytes held in textures and offscreen buffers: every owner
// adds what it allocates and subtracts it again when it frees it. Signed, so that a
// mismatch shows as a negative figure instead of wrapping.
// Adds `delta` (negative to subtract) and answers the new count.
int32_t texture_memory_add(int32_t delta);
int32_t texture_memory_bytes();

}  // namespace vexcode
