#pragma once

#include <cstdint>

namespace vexcode {

// The process-wide count of bytes held in textures and offscreen buffers: every owner
// adds what it creates and subtracts it again when it deletes it. Plain functions so
// that any unit (or plugin) can reach the one counter.
void add_texture_memory(int32_t bytes);
void subtract_texture_memory(int32_t bytes);
int32_t texture_memory();

}  // namespace vexcode
