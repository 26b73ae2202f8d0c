#pragma once

#include <string>

namespace velkaram {

// The plugins installed with the tool: the folder VELKARAM_INSTALLED_PLUGINS names,
// taken from the folder of the running executable (never from the current folder, so
// a folder the user stands in cannot slip libraries in). Empty when the tool was not
// installed that way (in the build tree) or the folder is not there.
std::string installed_plugin_folder();

// The plugin folder a command uses when none is given: `conventional` (the folder
// "plugins" beside the input, or in the current folder) when it is a folder, else the
// installed plugins when there are any, else `conventional`, so that a message about a
// missing folder names the one the command looked for first.
std::string default_plugin_folder(const std::string& conventional);

}  // namespace velkaram
