#pragma once

#include <cstddef>

namespace vexcode {

// The engine's raw allocations: a null result means out of memory and callers turn
// it into a RuntimeException. Blocks handed between units (archive entries, loaded
// files) are allocated and freed with these two.
void* alloc_bytes(size_t bytes);
void free_bytes(void* block);

// Fault injection for tests: the allocation after the next `successes` ones fails,
// once or (sticky) every time after, until reset. Negative successes disables it.
namespace alloc_faults {
void fail_after(int successes, bool sticky = false);
void reset();
}  // namespace alloc_faults

}  // namespace vexcode
