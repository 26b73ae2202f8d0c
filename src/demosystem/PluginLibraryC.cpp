/*
 * Loads a plugin library, resolves its four entry points and forwards calls to them. Each entry
 * point is tried first under its mangled name and then under its plain name. The getters return
 * something other than 0 or null only after load has succeeded. On any failure, load closes the
 * library and writes a DLL_IFACE line to the debug output.
 */
#include "demosystem/PluginLibraryC.h"

#include "platform/DebugLog.h"

namespace {

// Looks an entry point up by its mangled name, then by its plain name.
void* entry_point(const platform::DynamicLibrary& library, const char* mangled, const char* plain) {
    void* address = library.symbol(mangled);
    return address ? address : library.symbol(plain);
}

}  // namespace

PluginLibraryC::~PluginLibraryC() { library_.close(); }

bool PluginLibraryC::load(const char* file_name) {
    if (!file_name) file_name = "";
    // The name is stored before the open, so file_name() reports it even when the load fails.
    file_name_ = file_name;
    if (!library_.open(file_name)) {
        platform::debug_output("DLL_IFACE: LoadLibrary( \"");
        platform::debug_output(file_name);
        platform::debug_output("\") failed with: ");
        // The loader's message comes without a line end; the line ends here.
        platform::debug_output((library_.error() + "\n").c_str());
        return false;
    }

    // In this order; the first one missing ends the load.
    struct Lookup {
        const char* mangled;
        const char* plain;
        const char* failure;
    };
    static const Lookup lookups[4] = {
        {"_Z19get_classdesc_countv", "get_classdesc_count", "DLL_IFACE: class_desc_count failed\n"},
        {"_Z15get_api_versionv", "get_api_version", "DLL_IFACE: class_api_version failed\n"},
        {"_Z12get_dll_namev", "get_dll_name", "DLL_IFACE: class_dll_name failed\n"},
        {"_Z13get_classdesci", "get_classdesc", "DLL_IFACE: class_classdesc failed\n"},
    };
    // Addresses are collected here first and the members are assigned only after all four
    // resolved, so a library missing one sets none of them.
    void* found[4] = {};
    for (int i = 0; i < 4; ++i) {
        found[i] = entry_point(library_, lookups[i].mangled, lookups[i].plain);
        if (!found[i]) {
            library_.close();
            platform::debug_output(lookups[i].failure);
            return false;
        }
    }
    // The casts assume each symbol has the signature declared in PluginEntry.h; the lookup only
    // checks that a symbol of that name exists.
    classdesc_count_ = reinterpret_cast<CountFn>(found[0]);
    api_version_ = reinterpret_cast<ApiVersionFn>(found[1]);
    dll_name_ = reinterpret_cast<DllNameFn>(found[2]);
    classdesc_ = reinterpret_cast<ClassDescFn>(found[3]);
    return true;
}

int PluginLibraryC::get_classdesc_count() { return classdesc_count_ ? classdesc_count_() : 0; }

int PluginLibraryC::get_api_version() { return api_version_ ? api_version_() : 0; }

const char* PluginLibraryC::get_dll_name() { return dll_name_ ? dll_name_() : nullptr; }

PluginClass::ClassDescC* PluginLibraryC::get_classdesc(int index) {
    return classdesc_ ? classdesc_(index) : nullptr;
}
