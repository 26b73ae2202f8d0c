// Lacks get_dll_name, the third entry point the factory looks for.
#include "CaseClasses.h"
#include "demosystem/PluginEntry.h"

namespace {
const PluginClass::ClassInfo info = case_info("Incomplete class", 0x4D495353, 1);
PluginClass::StaticClassDescC descriptor(info);
}  // namespace

int get_classdesc_count() { return 1; }
int get_api_version() { return kPluginApiVersion; }
PluginClass::ClassDescC* get_classdesc(int index) { return index == 0 ? &descriptor : nullptr; }
