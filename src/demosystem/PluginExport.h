#pragma once

// Marks the four entry points that a plugin library exports. Plugin libraries are
// built with hidden symbols otherwise, so each one keeps its own copy of the object
// base code and no two libraries (or the player) bind to each other's internals.
#if defined(_WIN32)
#define VK_PLUGIN_EXPORT __declspec(dllexport)
#else
#define VK_PLUGIN_EXPORT __attribute__((visibility("default")))
#endif
