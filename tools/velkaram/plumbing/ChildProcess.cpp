/*
 * Runs a program as a child process and captures its output, and finds programs on PATH.
 * run_program sends the child's standard output and error to temporary files, then reads them back
 * once it has ended. While it waits, the handler pass_on shares g_child and g_signal with it and
 * forwards SIGINT and SIGTERM to the child. The order matters: handlers go in, then the spawn,
 * then g_child is set and any signal that came early is resent, then the wait, then the old
 * handlers are restored before the output is read.
 */
#include "velkaram/ChildProcess.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

extern char** environ;

namespace velkaram {

namespace {

// Both are written from the signal handler, hence volatile sig_atomic_t: g_child is the running
// child's pid (0 when there is none), g_signal the last SIGINT or SIGTERM received during
// run_program.
volatile std::sig_atomic_t g_child = 0;
volatile std::sig_atomic_t g_signal = 0;

// A signal that comes before g_child is set is only recorded; run_program sends it to the child
// right after the spawn.
void pass_on(int signal) {
    g_signal = signal;
    if (g_child > 0) ::kill(pid_t(g_child), signal);
}

// Returns "" for a null file; otherwise the file's whole content, cut to its last 1 MiB.
std::string read_all(FILE* file) {
    std::string text;
    if (!file) return text;
    std::fflush(file);
    // The child wrote through a duplicate of this descriptor, which shares its file offset, so the
    // offset is at the end until rewound.
    std::rewind(file);
    char buffer[8192];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
        text.append(buffer, n);
        // Trimming back to 1 MiB once the text passes 2 MiB bounds memory while reading: a 5 MiB
        // output ends as its final 1 MiB.
        if (text.size() > (2u << 20)) text.erase(0, text.size() - (1u << 20));
    }
    if (text.size() > (1u << 20)) text.erase(0, text.size() - (1u << 20));
    return text;
}

}  // namespace

void set_child_attributes(posix_spawnattr_t& attr) {
    sigset_t defaults, mask;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGINT);
    sigaddset(&defaults, SIGTERM);
    sigaddset(&defaults, SIGPIPE);
    sigemptyset(&mask);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setsigmask(&attr, &mask);
    posix_spawnattr_setpgroup(&attr, 0);
    // The values set above take effect in the child only through these flags.
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETPGROUP);
}

ProgramResult run_program(const std::vector<std::string>& args) {
    ProgramResult result;
    if (args.empty()) {
        result.error = "no program to run";
        return result;
    }
    // Files rather than pipes: nothing to interleave, and no output size can block it.
    FILE* out = std::tmpfile();
    FILE* err = std::tmpfile();
    if (!out || !err) {
        result.error = std::string("cannot make a file for a program's output: ") + std::strerror(errno);
        if (out) std::fclose(out);
        if (err) std::fclose(err);
        return result;
    }
    // argv needs non-const char*, so it points into a copy that outlives the posix_spawn call.
    std::vector<std::string> copy = args;
    std::vector<char*> argv;
    for (std::string& a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attr);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, fileno(out), 1);
    posix_spawn_file_actions_adddup2(&actions, fileno(err), 2);
    // Every descriptor from 3 up is closed in the child, so it inherits only the three standard
    // ones.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    set_child_attributes(attr);

    // The handlers are in place before the child exists, so that no signal falls
    // between its start and our waiting for it.
    g_child = 0;
    // Clearing both means a signal from an earlier run is neither reported nor resent for this
    // one.
    g_signal = 0;
    struct sigaction action {}, old_int {}, old_term {};
    action.sa_handler = pass_on;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, &old_int);
    sigaction(SIGTERM, &action, &old_term);

    pid_t pid = -1;
    // posix_spawn, not posix_spawnp: args[0] is used as a path with no PATH search. It returns its
    // error number instead of setting errno, hence strerror(rc) below.
    const int rc = posix_spawn(&pid, copy[0].c_str(), &actions, &attr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    if (rc == 0) {
        g_child = pid;
        // A signal that came while it was being started has not reached it yet.
        if (g_signal) ::kill(pid, g_signal);
        int status = 0;
        pid_t got;
        do {
            // The forwarded signals interrupt waitpid with EINTR, so the wait is retried until the
            // child is reaped.
            got = ::waitpid(pid, &status, 0);
        } while (got < 0 && errno == EINTR);
        g_child = 0;
        result.started = true;
        // A child ended by a signal leaves exit_code at -1.
        if (got < 0)
            result.error = std::string("cannot wait for \"") + args[0] + "\": " + std::strerror(errno);
        else if (WIFEXITED(status))
            result.exit_code = WEXITSTATUS(status);
    } else {
        result.error = "cannot start \"" + args[0] + "\": " + std::strerror(rc);
    }
    sigaction(SIGINT, &old_int, nullptr);
    sigaction(SIGTERM, &old_term, nullptr);
    // g_signal is read after the handlers are restored, so no later signal can change it.
    result.stopped_by = int(g_signal);
    result.out = read_all(out);
    result.err = read_all(err);
    std::fclose(out);
    std::fclose(err);
    return result;
}

namespace {

// A folder passes the X_OK check too, so S_ISREG keeps folders out.
bool is_executable_file(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

}  // namespace

std::string find_program_on_path(const std::string& name) {
    // A name with a slash is already a path, not something to look up, so it yields "".
    if (name.empty() || name.find('/') != std::string::npos) return {};
    std::string path;
    if (const char* env = std::getenv("PATH")) {
        path = env;
    } else {
        // confstr gives the size including the terminating null, or 0 when there is no value.
        const size_t n = confstr(_CS_PATH, nullptr, 0);
        if (n > 0) {
            std::vector<char> buffer(n);
            confstr(_CS_PATH, buffer.data(), n);
            path = buffer.data();
        }
    }
    size_t begin = 0;
    // Using <= visits the entry after the last colon: "/usr/bin:" gives "/usr/bin" and then "".
    // begin then becomes size + 1, which ends the loop.
    while (begin <= path.size()) {
        size_t end = path.find(':', begin);
        if (end == std::string::npos) end = path.size();
        // An empty entry is the current folder to a shell, and a relative one is looked
        // up from it: a program planted in whatever folder we run in (a downloaded
        // demo's) would be run. Only absolute folders are searched.
        const std::string folder = path.substr(begin, end - begin);
        if (!folder.empty() && folder[0] == '/') {
            const std::string candidate = folder + "/" + name;
            if (is_executable_file(candidate)) return candidate;
        }
        begin = end + 1;
    }
    return {};
}

}  // namespace velkaram
