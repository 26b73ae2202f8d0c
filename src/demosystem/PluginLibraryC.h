#pragma once

#include <string>

#include "platform/DynamicLibrary.h"

namespace PluginClass {
class ClassDescC;
}

// One loaded plugin library and its four entry points. Freed when destroyed; the
// factory destroys it only after every object of its classes is gone.
class PluginLibraryC {
public:
    using CountFn = int (*)();
    using ApiVersionFn = int (*)();
    using DllNameFn = char* (*)();
    using ClassDescFn = PluginClass::ClassDescC* (*)(int);

    PluginLibraryC() = default;
    ~PluginLibraryC();
    PluginLibraryC(const PluginLibraryC&) = delete;
    PluginLibraryC& operator=(const PluginLibraryC&) = delete;

    // Loads the library and finds its four entry points, each by this compiler's
    // mangled name and then by its plain (extern "C") name. A bare file name is taken
    // from the current directory, never from a library search path. False, with the
    // "DLL_IFACE: " lines on the debug output, when the library cannot be loaded or
    // lacks an entry point; the library is then not kept.
    bool load(const char* file_name);

    // The entry points; 0 or null when nothing is loaded.
    int get_classdesc_count();
    int get_api_version();
    const char* get_dll_name();
    PluginClass::ClassDescC* get_classdesc(int index);

    // The file name given to load.
    const std::string& file_name() const { return file_name_; }

private:
    std::string file_name_;
    platform::DynamicLibrary library_;
    CountFn classdesc_count_ = nullptr;
    ApiVersionFn api_version_ = nullptr;
    DllNameFn dll_name_ = nullptr;
    ClassDescFn classdesc_ = nullptr;
};
