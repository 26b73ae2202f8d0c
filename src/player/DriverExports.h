#pragma once

namespace PluginClass {
class ClassDescC;
}

// The four plugin entry points of the player executable, for its built-in OpenGL
// device driver. Global C++ functions (their mangled names are what plugin lookups ask
// for first); the executable exports its symbols, so a lookup in the running program
// finds them.
int get_classdesc_count();
int get_api_version();
char* get_dll_name();
PluginClass::ClassDescC* get_classdesc(int index);
