#pragma once

#include <cstddef>
#include <string>

namespace player {

// One stand-in library: the soname of a core library and its image.
struct CoreStandIn {
    const char* soname;
    const unsigned char* image;
    size_t size;
};

// The player carries the core libraries in its own executable and exports them. A
// plugin still names them (libvk_model.so, ...); before any plugin loads, an empty
// library with each of those sonames is loaded from memory, so the loader finds the
// names satisfied and binds the plugin to the player's one copy of the core. False,
// with `error`, when one of them cannot be loaded.
bool share_core_with_plugins(std::string& error);

}  // namespace player
