#pragma once

namespace velkaram {

// One subcommand of the tool: `velkaram NAME ...` calls run with argv[0] = NAME.
// run returns the exit code: 0 done, 1 the input is bad or cannot be read, 2 usage.
struct ToolCommand {
    const char* name;
    const char* summary;  // one line for `velkaram --help`
    int (*run)(int argc, char** argv);
};

}  // namespace velkaram
