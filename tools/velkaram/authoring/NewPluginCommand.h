#pragma once

namespace velkaram {

// `velkaram new-plugin NAME [-o DIR]`: writes a plugin project that builds against the
// installed plugin kit.
int run_new_plugin_command(int argc, char** argv);

}  // namespace velkaram
