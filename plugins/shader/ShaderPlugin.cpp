// The entry points of the shader plugin library.
#include <iterator>

#include "ShaderEffectC.h"
#include "ShaderItemC.h"
#include "demosystem/PluginEntry.h"

namespace {

// The classes the library offers; their order here sets the index each one has in get_classdesc.
PluginClass::ClassDescC* const kClasses[] = {
    &ShaderEffectC::descriptor(),
    &ShaderItemC::descriptor(),
};

char dll_name[] = "shader: the Shader effect and GLSL shader items - Copyright (c) Velkaram developers";

}  // namespace

int get_classdesc_count() { return int(std::size(kClasses)); }

int get_api_version() { return kPluginApiVersion; }

char* get_dll_name() { return dll_name; }

PluginClass::ClassDescC* get_classdesc(int index) {
    // Any index outside 0 to count minus one gives null instead of reading past the table.
    return index >= 0 && index < int(std::size(kClasses)) ? kClasses[index] : nullptr;
}
