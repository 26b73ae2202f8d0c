#pragma once

#include <sys/wait.h>

#include <cstdlib>
#include <string>

#include "helpers/TempDir.h"

// A program of ours run as a user runs it: a shell command line in a folder, its exit
// code and what it wrote to stdout and stderr.
namespace program_run {

struct ProgramRun {
    int exit_code = -1;
    std::string out, err;
};

// Runs `command` (a shell command line, quoted where needed) in `folder`; the output
// goes through files in `scratch`.
inline ProgramRun run_in(const testing_helpers::TempDir& scratch, const std::string& folder,
                         const std::string& command) {
    const std::string out = scratch.file("stdout.txt"), err = scratch.file("stderr.txt");
    const std::string line = "cd '" + folder + "' && " + command + " >'" + out + "' 2>'" + err + "'";
    const int status = std::system(line.c_str());
    ProgramRun r;
    r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.out = testing_helpers::read_file(out);
    r.err = testing_helpers::read_file(err);
    return r;
}

}  // namespace program_run
