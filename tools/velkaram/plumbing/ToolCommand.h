#pragma once

#include <exception>
#include <string>

namespace velkaram {

// One subcommand of the tool: `velkaram NAME ...` calls run with argv[0] = NAME.
// run returns the exit code: 0 done, 1 the input is bad or cannot be read, 2 usage.
struct ToolCommand {
    const char* name;
    const char* summary;  // one line for `velkaram --help`
    int (*run)(int argc, char** argv);
};

// Reports a usage error of `velkaram COMMAND` on stderr: the problem on one line and
// where the full usage is, not the whole help, which would bury the problem. Returns
// the usage exit code 2.
int usage_error(const char* command, const std::string& problem);

// What an exception that escaped a build or load says, for a "stopped: ..." line: an
// engine error with its source name and line.
std::string escaped_message(const std::exception_ptr& e);

}  // namespace velkaram
