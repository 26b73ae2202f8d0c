#pragma once

#include "demosystem/PluginExport.h"

namespace PluginClass {
class ClassDescC;
}

// The API version that the factory accepts.
inline constexpr int kPluginApiVersion = 7;

// The four entry points of a plugin library, at global scope, exported under this
// compiler's mangled names. A library may instead export them with extern "C" under
// their plain names (it then defines them without this header, which would clash).
VK_PLUGIN_EXPORT int get_classdesc_count();
VK_PLUGIN_EXPORT int get_api_version();
// A text that names the library.
VK_PLUGIN_EXPORT char* get_dll_name();
// Null for an index without a class.
VK_PLUGIN_EXPORT PluginClass::ClassDescC* get_classdesc(int index);
