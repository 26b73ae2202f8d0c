#pragma once

#include <string>

namespace platform {

// Opens the window system once per process. False when there is no display to open
// windows on (then *error, when given, says why, and the reason has been written once
// to stderr); later calls answer the same. Every window of this layer needs it.
bool open_video(std::string* error = nullptr);

// Shows or hides the mouse cursor over the player's windows.
void show_cursor(bool visible);

}  // namespace platform
