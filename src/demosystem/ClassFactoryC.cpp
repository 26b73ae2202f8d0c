#include "demosystem/ClassFactoryC.h"

#include <cstddef>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "demosystem/BaseObjC.h"
#include "demosystem/ClassDescC.h"
#include "demosystem/PluginLibraryC.h"
#include "platform/DebugLog.h"
#include "platform/Paths.h"

namespace {

bool has_suffix(const std::string& name, const std::string& suffix) {
    return name.size() >= suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// File names in the current directory that end in the library suffix, in the order
// the directory lists them.
std::vector<std::string> library_files() {
    namespace fs = std::filesystem;
    std::vector<std::string> names;
    const std::string suffix = platform::library_suffix();
    std::error_code ec;
    fs::directory_iterator it(".", ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        std::string name = it->path().filename().string();
        std::error_code type_ec;
        if (has_suffix(name, suffix) && !it->is_directory(type_ec)) names.push_back(name);
    }
    return names;
}

}  // namespace

ClassFactoryC::ClassFactoryC() = default;

ClassFactoryC::~ClassFactoryC() {
    // Objects of plugin classes are gone by now; the libraries go in load order.
    for (auto& library : libraries_) library.reset();
    libraries_.clear();
    registry_.clear();
}

void ClassFactoryC::load_plugins(const char* folder) {
    // Enumerating in an unchanged current directory would load whatever libraries
    // happen to lie there, so a folder that cannot be entered loads nothing.
    const std::string previous = platform::current_directory();
    if (!folder || !platform::set_current_directory(folder)) return;

    for (const std::string& name : library_files()) {
        platform::debug_log("FACTORY: Loading plugin %s...\n", name.c_str());
        auto library = std::make_unique<PluginLibraryC>();
        if (!library->load(name.c_str())) {
            platform::debug_output("FACTORY: Failed to initialise DLL interface.\n");
            continue;
        }
        const int version = library->get_api_version();
        platform::debug_log("FACTORY: API version: %d.%d\n", version >> 16, version & 0xFFFF);
        if (version != 7) {
            platform::debug_output("FACTORY: Failed, wrong API version.\n");
            continue;
        }
        platform::debug_log("FACTORY: %d classes\n", library->get_classdesc_count());
        // The count is asked again after every index: a library may answer it anew.
        for (int i = 0; i < library->get_classdesc_count(); ++i) {
            PluginClass::ClassDescC* descriptor = library->get_classdesc(i);
            if (!descriptor) continue;
            const char* class_name = descriptor->get_name();
            platform::debug_log("FACTORY:  * %s\n", class_name ? class_name : "");
            registry_.push_back(Entry{descriptor, library->file_name().c_str()});
        }
        // Kept even without descriptors: a library stays loaded until the factory goes.
        libraries_.push_back(std::move(library));
    }

    if (!previous.empty()) platform::set_current_directory(previous);
}

void ClassFactoryC::register_class(PluginClass::ClassDescC* descriptor) {
    if (descriptor) registry_.push_back(Entry{descriptor, "<internal>"});
}

BaseObjC* ClassFactoryC::create(const ClassIdentC& ident) {
    PluginClass::ClassDescC* descriptor = find_descriptor(ident);
    return descriptor ? descriptor->create() : nullptr;
}

int ClassFactoryC::get_classdesc_count() { return int(registry_.size()); }

PluginClass::ClassDescC* ClassFactoryC::find_descriptor(const ClassIdentC& ident) {
    for (const Entry& e : registry_)
        if (e.descriptor->class_ident() == ident) return e.descriptor;
    return nullptr;
}

PluginClass::ClassDescC* ClassFactoryC::get_classdesc(int index) {
    return index >= 0 && index < get_classdesc_count() ? registry_[std::size_t(index)].descriptor : nullptr;
}

const char* ClassFactoryC::descriptor_source(int index) {
    return index >= 0 && index < get_classdesc_count() ? registry_[std::size_t(index)].source : nullptr;
}
