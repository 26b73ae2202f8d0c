#include "support/Alloc.h"

#include <cstdlib>

namespace vexcode {

namespace {
int g_countdown = -1;  // allocations left before the injected failure; -1: off
bool g_sticky = false;
}  // namespace

void* alloc_bytes(size_t bytes) {
    if (g_countdown == 0) {
        if (!g_sticky) g_countdown = -1;
        return nullptr;
    }
    if (g_countdown > 0) --g_countdown;
    return std::malloc(bytes ? bytes : 1);
}

void free_bytes(void* block) { std::free(block); }

namespace alloc_faults {
void fail_after(int successes, bool sticky) {
    g_countdown = successes < 0 ? -1 : successes;
    g_sticky = sticky;
}
void reset() {
    g_countdown = -1;
    g_sticky = false;
}
}  // namespace alloc_faults

}  // namespace vexcode
