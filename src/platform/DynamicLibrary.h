#pragma once

#include <cstddef>
#include <string>

namespace platform {

// A loaded shared library. Opened by a path that names its folder, so no search
// path is consulted. Closed when destroyed.
class DynamicLibrary {
public:
    DynamicLibrary() = default;
    ~DynamicLibrary();
    DynamicLibrary(const DynamicLibrary&) = delete;
    DynamicLibrary& operator=(const DynamicLibrary&) = delete;

    // False on failure; error() then holds the system's text.
    bool open(const std::string& path);
    // The address of an exported symbol, or null.
    void* symbol(const char* name) const;
    void close();

    bool is_open() const { return handle_ != nullptr; }
    const std::string& error() const { return error_; }

    // The running executable itself, whose exported symbols are then visible.
    bool open_self();

private:
    void* handle_ = nullptr;
    std::string error_;
};

}  // namespace platform
