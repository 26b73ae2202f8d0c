#pragma once

#include <string>

namespace platform {

// Opens the window system once per process. False when there is no display to open
// windows on (then *error, when given, says why, and the reason has been written once
// to stderr); later calls answer the same. Every window of this layer needs it.
bool open_video(std::string* error = nullptr);

// Called when the connection to the display is lost (the X server ended), instead of
// the window system's default of a message and exit(1). The handler must not return:
// it ends the process (after removing what it would leave half-made). Null restores
// the default.
using DisplayLostHandler = void (*)();
void set_display_lost_handler(DisplayLostHandler handler);

// Shows or hides the mouse cursor over the player's windows.
void show_cursor(bool visible);

}  // namespace platform
