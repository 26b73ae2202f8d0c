// Defines a class under the identifier of the example library's "Text file" item.
#include "CaseClasses.h"
#include "demosystem/PluginEntry.h"

namespace {
using DuplicateItemC = CaseItemT<0x6A1C3E55, 0x21B04D97>;
const PluginClass::ClassInfo info =
    case_info("Text file (second definition)", 0x6A1C3E55, 0x21B04D97, &PluginClass::create_instance<DuplicateItemC>,
              PluginClass::kKindImporter, 0x2000000);
PluginClass::StaticClassDescC descriptor(info);
char dll_name[] = "duplicate: a second definition of the Text file class";
}  // namespace

int get_classdesc_count() { return 1; }
int get_api_version() { return kPluginApiVersion; }
char* get_dll_name() { return dll_name; }
PluginClass::ClassDescC* get_classdesc(int index) { return index == 0 ? &descriptor : nullptr; }
