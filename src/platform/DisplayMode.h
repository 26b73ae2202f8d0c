#pragma once

#include <optional>
#include <vector>

namespace platform {

// A display mode of the screen the player's windows open on.
struct DisplayMode {
    int width = 0;
    int height = 0;
    int bits_per_pixel = 0;  // 32 for the usual 8-bit-per-channel modes, as the desktop reports it
    int refresh_rate = 0;    // Hz; 0 when unknown
};

// Every mode the display offers, ordered by bits per pixel, then width, then height,
// then refresh rate, each ascending; empty without a display.
std::vector<DisplayMode> display_modes();

// The desktop's mode (what leaving full screen restores); all zero without a display.
DisplayMode desktop_mode();

// The mode the display shows now; all zero without a display.
DisplayMode current_mode();

// Tests replace the list display_modes() reports; nullopt restores the real one.
// Switching to a mode that the display does not really offer still fails.
void set_display_modes_override(std::optional<std::vector<DisplayMode>> modes);

}  // namespace platform
