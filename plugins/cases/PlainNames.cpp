// Exports its entry points only under their plain names (extern "C").
#include "CaseClasses.h"
#include "demosystem/PluginExport.h"

namespace {
const PluginClass::ClassInfo info = case_info("Plain-named class", 0x504C4149, 1);
PluginClass::StaticClassDescC descriptor(info);
char dll_name[] = "plain: entry points under plain names";
}  // namespace

extern "C" {
VK_PLUGIN_EXPORT int get_classdesc_count() { return 1; }
VK_PLUGIN_EXPORT int get_api_version() { return 7; }
VK_PLUGIN_EXPORT char* get_dll_name() { return dll_name; }
VK_PLUGIN_EXPORT PluginClass::ClassDescC* get_classdesc(int index) { return index == 0 ? &descriptor : nullptr; }
}
