#include "platform/DynamicLibrary.h"

#include <SDL.h>

namespace platform {

DynamicLibrary::~DynamicLibrary() { close(); }

bool DynamicLibrary::open(const std::string& path) {
    close();
    error_.clear();
    // A bare name would make the loader search its paths: name the folder.
    std::string named = path.find('/') == std::string::npos ? "./" + path : path;
    handle_ = SDL_LoadObject(named.c_str());
    if (!handle_) error_ = SDL_GetError();
    return handle_ != nullptr;
}

bool DynamicLibrary::open_self() {
    close();
    error_.clear();
    handle_ = SDL_LoadObject(nullptr);
    if (!handle_) error_ = SDL_GetError();
    return handle_ != nullptr;
}

void* DynamicLibrary::symbol(const char* name) const {
    if (!handle_ || !name) return nullptr;
    void* address = SDL_LoadFunction(handle_, name);
    SDL_ClearError();
    return address;
}

void DynamicLibrary::close() {
    if (handle_) SDL_UnloadObject(handle_);
    handle_ = nullptr;
}

}  // namespace platform
