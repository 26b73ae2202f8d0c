#pragma once

#include <sys/wait.h>

#include <cstdlib>
#include <string>

#include "helpers/TempDir.h"

// Runs the velkaram tool as a program, as a user would, and keeps what it printed.
struct ToolRun {
    int exit_code = -1;
    std::string out, err;
};

inline std::string shell_quoted(const std::string& path) { return "'" + path + "'"; }

// Runs the tool with the given arguments (already quoted where needed); stdout and
// stderr go through files in `dir`. With `cwd`, the tool runs in that folder.
inline ToolRun velkaram(const testing_helpers::TempDir& dir, const std::string& args, const std::string& cwd = "") {
    std::string out = dir.file("stdout.txt"), err = dir.file("stderr.txt");
    std::string command = (cwd.empty() ? std::string() : "cd '" + cwd + "' && ") + "'" + VELKARAM_TOOL + "' " + args +
                          " >'" + out + "' 2>'" + err + "'";
    int status = std::system(command.c_str());
    ToolRun r;
    r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.out = testing_helpers::read_file(out);
    r.err = testing_helpers::read_file(err);
    return r;
}
