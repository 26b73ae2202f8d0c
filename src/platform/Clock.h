#pragma once

#include <cstdint>

namespace platform {

// The high-resolution counter and its ticks per second.
uint64_t performance_counter();
uint64_t performance_frequency();

// Milliseconds since the process's timer started (wraps after 49 days).
uint32_t milliseconds();

}  // namespace platform
