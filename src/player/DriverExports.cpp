#include "player/DriverExports.h"

#include "gldevice/GLDeviceDescC.h"

namespace {
char dll_name[] = "halcyrne - OpenGL Device Driver - Copyright (c) 2003-2024 the Velkaram developers";
}

int get_classdesc_count() { return 1; }

int get_api_version() { return 7; }

char* get_dll_name() { return dll_name; }

PluginClass::ClassDescC* get_classdesc(int index) { return index == 0 ? &GLDeviceDescC::instance() : nullptr; }
