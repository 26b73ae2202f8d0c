#pragma once

#include <spawn.h>

#include <string>
#include <vector>

namespace velkaram {

// How a program run by run_program ended.
struct ProgramResult {
    bool started = false;   // false: it could not be started (`error` says why)
    int exit_code = -1;     // its exit code, or -1 when a signal ended it
    int stopped_by = 0;     // SIGINT or SIGTERM that reached us while it ran (passed on to it)
    std::string out, err;   // what it wrote (the last 1 MiB of each at most)
    std::string error;
};

// Runs args[0] (a full path) with the arguments that follow, as an argument vector and
// never through a shell, with standard input from /dev/null, and waits for it. It runs
// in a process group of its own; SIGINT and SIGTERM sent to us meanwhile are passed on
// to it, so that Ctrl-C ends both and the caller can still clean up after it.
ProgramResult run_program(const std::vector<std::string>& args);

// The first executable file called `name` in the absolute folders of PATH (the
// system's default path when PATH is unset); empty and relative entries, which would
// mean the current folder, are skipped. Empty when there is none.
std::string find_program_on_path(const std::string& name);

// Spawn attributes for a child of ours: SIGINT, SIGTERM and SIGPIPE at their defaults,
// no signal blocked, and a process group of its own, so that Ctrl-C on the terminal
// reaches us first and we decide when the child ends.
void set_child_attributes(posix_spawnattr_t& attr);

}  // namespace velkaram
