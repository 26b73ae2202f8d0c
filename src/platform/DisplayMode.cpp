/*
 * Queries display 0 through SDL and converts its modes to DisplayMode; only display_modes consults
 * the test override, which is kept in a function-local optional.
 */
#include "platform/DisplayMode.h"

#include <algorithm>
#include <tuple>

#include "platform/SdlDisplay.h"
#include "platform/Video.h"

namespace platform {

namespace {

std::optional<std::vector<DisplayMode>>& override_list() {
    static std::optional<std::vector<DisplayMode>> list;
    return list;
}

}  // namespace

int bits_of(uint32_t format) {
    int bits = SDL_BITSPERPIXEL(format);
    // A 4-byte format with 24 significant bits (one padding byte) counts as 32, matching how the
    // desktop reports it.
    if (bits == 24 && SDL_BYTESPERPIXEL(format) == 4) bits = 32;
    return bits;
}

DisplayMode from_sdl(const SDL_DisplayMode& m) { return {m.w, m.h, bits_of(m.format), m.refresh_rate}; }

std::vector<DisplayMode> display_modes() {
    // The override is returned as given: unsorted, and without opening video.
    if (override_list()) return *override_list();
    std::vector<DisplayMode> modes;
    if (!open_video()) return modes;
    int count = SDL_GetNumDisplayModes(0);
    for (int i = 0; i < count; ++i) {
        SDL_DisplayMode m;
        if (SDL_GetDisplayMode(0, i, &m) == 0) modes.push_back(from_sdl(m));
    }
    // Stable, so SDL's order survives among modes that are equal in all four keys.
    std::stable_sort(modes.begin(), modes.end(), [](const DisplayMode& a, const DisplayMode& b) {
        return std::tie(a.bits_per_pixel, a.width, a.height, a.refresh_rate) <
               std::tie(b.bits_per_pixel, b.width, b.height, b.refresh_rate);
    });
    return modes;
}

DisplayMode desktop_mode() {
    SDL_DisplayMode m;
    // A failed query yields the all-zero mode rather than an error.
    if (!open_video() || SDL_GetDesktopDisplayMode(0, &m) != 0) return {};
    return from_sdl(m);
}

DisplayMode current_mode() {
    SDL_DisplayMode m;
    if (!open_video() || SDL_GetCurrentDisplayMode(0, &m) != 0) return {};
    return from_sdl(m);
}

void set_display_modes_override(std::optional<std::vector<DisplayMode>> modes) { override_list() = std::move(modes); }

}  // namespace platform
