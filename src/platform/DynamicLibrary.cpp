#include "platform/DynamicLibrary.h"

// On POSIX systems the loader is called directly, as SDL's own loader does there
// (RTLD_NOW | RTLD_LOCAL), so that loading plugins does not bring SDL, and with it the
// display and sound client libraries, into a process that only loads documents.
// Elsewhere SDL's loader stands in for the system's.
#if defined(_WIN32)
#include <SDL.h>
#else
#include <dlfcn.h>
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

void DynamicLibrary::close() {
    if (handle_) unload(handle_);
    handle_ = nullptr;
}

}  // namespace platform
