#pragma once

#include <string>

#include "player/FrameRecorder.h"
#include "ui/SettingsDialogModel.h"

namespace player {

// What the command line asked for. Without options the player behaves as it always
// has: the dialog, then the demo.
struct CommandLine {
    ui::PlayerSettings settings;  // the dialog's initial state, or the settings used
    bool show_dialog = true;
    bool help = false;
    bool version = false;
    // --render DIR: write the demo's frames as pictures instead of playing it (no
    // dialog, windowed, no music).
    bool render = false;
    RenderOptions render_options;
};

// Parses argv. False on a usage error, with the reason in `error`.
bool parse_command_line(int argc, char** argv, CommandLine& out, std::string& error);

// The text that --help prints.
const char* usage_text();

}  // namespace player
