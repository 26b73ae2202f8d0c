/*
 * Each function forwards directly to SDL's timer and keeps no state of its own.
 */
#include "platform/Clock.h"

#include <SDL.h>

namespace platform {

uint64_t performance_counter() { return SDL_GetPerformanceCounter(); }

uint64_t performance_frequency() { return SDL_GetPerformanceFrequency(); }

uint32_t milliseconds() { return SDL_GetTicks(); }

}  // namespace platform
