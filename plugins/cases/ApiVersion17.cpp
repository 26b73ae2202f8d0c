// Reports API version 1.7 (65543), which is not the version 7 the factory takes.
#include "CaseClasses.h"
#include "demosystem/PluginEntry.h"

namespace {
const PluginClass::ClassInfo info = case_info("Version 1.7 class", 0x41504931, 7);
PluginClass::StaticClassDescC descriptor(info);
char dll_name[] = "api17: reports API version 1.7";
}  // namespace

int get_classdesc_count() { return 1; }
int get_api_version() { return (1 << 16) | 7; }
char* get_dll_name() { return dll_name; }
PluginClass::ClassDescC* get_classdesc(int index) { return index == 0 ? &descriptor : nullptr; }
