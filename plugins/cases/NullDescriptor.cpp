// Reports three classes but has none at index 1.
#include "CaseClasses.h"
#include "demosystem/PluginEntry.h"

namespace {
const PluginClass::ClassInfo first_info = case_info("First class", 0x4E554C4C, 0);
const PluginClass::ClassInfo third_info = case_info("Third class", 0x4E554C4C, 2);
PluginClass::StaticClassDescC first(first_info);
PluginClass::StaticClassDescC third(third_info);
char dll_name[] = "null_descriptor: no class at index 1";
}  // namespace

int get_classdesc_count() { return 3; }
int get_api_version() { return kPluginApiVersion; }
char* get_dll_name() { return dll_name; }
PluginClass::ClassDescC* get_classdesc(int index) {
    switch (index) {
        case 0: return &first;
        case 2: return &third;
        default: return nullptr;
    }
}
