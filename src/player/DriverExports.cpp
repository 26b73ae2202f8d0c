// The player executable's own plugin entry points, for its built-in OpenGL device
// driver. The executable exports its symbols, so a lookup in the running program finds
// them under the same names as a library's.
#include "demosystem/PluginEntry.h"
#include "gldevice/GLDeviceDescC.h"

namespace {
char dll_name[] = "halcyrne - OpenGL Device Driver - Copyright (c) 2003-2024 the Velkaram developers";
}

int get_classdesc_count() { return 1; }

int get_api_version() { return kPluginApiVersion; }

char* get_dll_name() { return dll_name; }

PluginClass::ClassDescC* get_classdesc(int index) { return index == 0 ? &GLDeviceDescC::instance() : nullptr; }
