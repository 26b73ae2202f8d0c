#pragma once

// Shared by the parts of this layer that talk to SDL about display modes.
#include <SDL.h>

#include "platform/DisplayMode.h"

namespace platform {

// Bits per pixel of an SDL pixel format, counted as the desktop reports them (32 for
// 8-bit RGB stored in four bytes).
int bits_of(uint32_t format);
DisplayMode from_sdl(const SDL_DisplayMode& mode);

}  // namespace platform
