#include "player/CoreForPlugins.h"

#include "platform/DynamicLibrary.h"

namespace player {

// Generated at build time from the stand-in libraries (CoreStandIns.cpp).
extern const CoreStandIn kCoreStandIns[];
extern const size_t kCoreStandInCount;

bool share_core_with_plugins(std::string& error) {
    for (size_t i = 0; i < kCoreStandInCount; ++i) {
        const CoreStandIn& s = kCoreStandIns[i];
        if (!platform::DynamicLibrary::keep_from_memory(s.soname, s.image, s.size, error)) return false;
    }
    return true;
}

}  // namespace player
