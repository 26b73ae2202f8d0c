#pragma once

#include <string>

namespace platform {

// Full path of the running executable; empty when it cannot be found.
std::string executable_path();

// The current directory; empty when it cannot be obtained.
std::string current_directory();

// The folder part of `path` ("" for a bare name, "/" for a file at the root).
std::string parent_folder(const std::string& path);
// Makes `path` the current directory; false when that fails.
bool set_current_directory(const std::string& path);

// The system's folder for temporary files; empty when there is none.
std::string temp_directory();

// File-name suffix of loadable libraries on this platform (".so", ".dll", ".dylib").
const char* library_suffix();

enum class PrivateFolder {
    kReady,       // a real directory of ours that nobody else can reach
    kNotCreated,  // missing, or something other than a directory, after creation
    kUnsafe,      // a link, someone else's, or open to other users
};

// Creates `path` as a directory only the current user can reach (mode 0700), or
// checks that an existing one is exactly that. Libraries are loaded from such a
// folder, so another user must never be able to place files in it.
PrivateFolder make_private_folder(const std::string& path);

}  // namespace platform
