#include "platform/DynamicLibrary.h"

// On POSIX systems the loader is called directly, as SDL's own loader does there
// (RTLD_NOW | RTLD_LOCAL), so that loading plugins does not bring SDL, and with it the
// display and sound client libraries, into a process that only loads documents.
// Elsewhere SDL's loader stands in for the system's.
#if defined(_WIN32)
#include <SDL.h>
#else
#include <dlfcn.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#endif

namespace platform {

namespace {

#if defined(_WIN32)
void* load(const char* path, std::string& error) {
    void* handle = SDL_LoadObject(path);
    if (!handle) error = SDL_GetError();
    return handle;
}
void* find(void* handle, const char* name) {
    void* address = SDL_LoadFunction(handle, name);
    SDL_ClearError();
    return address;
}
void unload(void* handle) { SDL_UnloadObject(handle); }
#else
void* load(const char* path, std::string& error) {
    void* handle = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* why = dlerror();
        error = std::string("Failed loading ") + (path ? path : "the executable") + ": " +
                (why ? why : "unknown error");
    }
    return handle;
}
void* find(void* handle, const char* name) {
    dlerror();
    return dlsym(handle, name);
}
void unload(void* handle) { dlclose(handle); }
#endif

}  // namespace

DynamicLibrary::~DynamicLibrary() { close(); }

bool DynamicLibrary::open(const std::string& path) {
    close();
    error_.clear();
    // A bare name would make the loader search its paths: name the folder.
    std::string named = path.find('/') == std::string::npos ? "./" + path : path;
    handle_ = load(named.c_str(), error_);
    return handle_ != nullptr;
}

bool DynamicLibrary::open_self() {
    close();
    error_.clear();
    handle_ = load(nullptr, error_);
    return handle_ != nullptr;
}

void* DynamicLibrary::symbol(const char* name) const {
    if (!handle_ || !name) return nullptr;
    return find(handle_, name);
}

bool DynamicLibrary::keep_from_memory(const char* soname, const unsigned char* image, size_t size,
                                      std::string& error) {
#if defined(__linux__)
    // A memory file is never seen by anyone else and needs no folder to write to.
    int fd = ::memfd_create(soname, MFD_CLOEXEC);
    if (fd < 0) {
        error = std::string("Failed creating an in-memory file for ") + soname + ": " + std::strerror(errno);
        return false;
    }
    while (size > 0) {
        ssize_t n = ::write(fd, image, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            error = std::string("Failed writing ") + soname + " to memory: " + std::strerror(errno);
            ::close(fd);
            return false;
        }
        image += n;
        size -= size_t(n);
    }
    const std::string path = "/proc/self/fd/" + std::to_string(fd);
    void* handle = load(path.c_str(), error);
    if (!handle) {
        ::close(fd);
        error = std::string("Failed loading ") + soname + ": " + error;
        return false;
    }
    // Neither the library nor its descriptor is ever closed: whatever binds to its
    // name expects it to stay, and the loader knows a library by the path it was
    // opened by, so a second one must not come in under a reused descriptor number.
    return true;
#else
    (void)image;
    (void)size;
    error = std::string("Cannot load ") + soname + " from memory on this system";
    return false;
#endif
}

void DynamicLibrary::close() {
    if (handle_) unload(handle_);
    handle_ = nullptr;
}

}  // namespace platform
