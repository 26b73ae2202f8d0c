#pragma once

#include <functional>
#include <string>

#include "player/CommandLine.h"

namespace vexcode {
class RuntimeException;
}

namespace player {

// The player's start-up sequence: the settings dialog, then everything that builds
// and plays the demo, inside the two exception boxes.
class Startup {
public:
    explicit Startup(const CommandLine& command_line) : command_line_(command_line) {}

    // The whole sequence; returns the process's exit code (0 after "Exit").
    int run();

    // Runs `body` (which returns the result code) inside the exception boxes. An
    // escaping exception is shown in its box and the current result code returned.
    int run_protected(const std::function<int()>& body);

    const ui::PlayerSettings& settings() const { return command_line_.settings; }

private:
    // Everything after the dialog.
    int play();

    CommandLine command_line_;
    std::string plugin_folder_ = "plugins";
    // Set once the archive's libraries are all in the plugin folder (after staging has
    // returned); they are deleted after a played demo or an escaping exception, and
    // left for the next start to clear after any other failure, a failed staging
    // included.
    bool plugins_staged_ = false;
    int result_ = 0;
};

// The texts of the two exception boxes, both under the caption kExceptionCaption.
inline constexpr const char* kExceptionCaption = "Demo-system error!";
std::string runtime_exception_text(const vexcode::RuntimeException& e);
extern const char* const kUnknownExceptionText;

}  // namespace player
