#include "platform/Paths.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <system_error>

namespace platform {

namespace fs = std::filesystem;

std::string executable_path() {
    std::error_code ec;
    fs::path p = fs::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : p.string();
}

std::string current_directory() {
    std::error_code ec;
    fs::path p = fs::current_path(ec);
    return ec ? std::string() : p.string();
}

std::string parent_folder(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return {};
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

bool set_current_directory(const std::string& path) {
    std::error_code ec;
    fs::current_path(path, ec);
    return !ec;
}

std::string temp_directory() {
    std::error_code ec;
    fs::path p = fs::temp_directory_path(ec);
    return ec ? std::string() : p.string();
}

const char* library_suffix() {
#if defined(_WIN32)
    return ".dll";
#elif defined(__APPLE__)
    return ".dylib";
#else
    return ".so";
#endif
}

PrivateFolder make_private_folder(const std::string& path) {
    // An existing folder is fine; what counts is the check below.
    ::mkdir(path.c_str(), 0700);
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) return PrivateFolder::kNotCreated;
    if (S_ISLNK(st.st_mode)) return PrivateFolder::kUnsafe;
    if (!S_ISDIR(st.st_mode)) return PrivateFolder::kNotCreated;
    if (st.st_uid != ::geteuid()) return PrivateFolder::kUnsafe;
    if (st.st_mode & (S_IRWXG | S_IRWXO)) return PrivateFolder::kUnsafe;
    return PrivateFolder::kReady;
}

}  // namespace platform
