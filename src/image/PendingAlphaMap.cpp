#include "image/PendingAlphaMap.h"

#include <cstring>

namespace vexcode {

namespace {
// Per thread: a plugin sets the name and imports on the same thread, and a document
// built on another thread at the same time must not take this one's name.
thread_local char g_name[257];
}  // namespace

void set_pending_alpha_map(const char* name) {
    size_t n = name ? std::strlen(name) : 0;
    if (n > 256) n = 256;
    if (n) std::memcpy(g_name, name, n);
    g_name[n] = 0;
}

const char* pending_alpha_map() { return g_name; }

void clear_pending_alpha_map() { g_name[0] = 0; }

}  // namespace vexcode
