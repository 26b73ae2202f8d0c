#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "helpers/TempDir.h"
#include "tools/DescriptionFolder.h"

using testing_helpers::TempDir;
namespace fs = std::filesystem;

namespace {

// Generous: the machine may be shared and slow; the wait ends at the first status line.
constexpr int kPatienceSeconds = 90;

// Starts `velkaram preview INPUT --status` in CWD and answers its first status line,
// or "" when it ended (or ran out of patience) before one. It is stopped either way.
std::string first_status(const fs::path& cwd, const std::string& input, const std::string& err_path) {
    int out[2];
    if (pipe(out) != 0) return "";
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], 1);
        const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(err, 2);
        close(out[0]);
        if (chdir(cwd.c_str()) != 0) _exit(126);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        execl(VELKARAM_TOOL, VELKARAM_TOOL, "preview", input.c_str(), "--status", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(out[1]);
    std::string line;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(kPatienceSeconds);
    while (line.find('\n') == std::string::npos) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now()).count();
        pollfd p{out[0], POLLIN, 0};
        if (left <= 0 || poll(&p, 1, int(left)) <= 0) break;
        char chunk[512];
        const ssize_t n = read(out[0], chunk, sizeof chunk);
        if (n <= 0) break;
        line.append(chunk, size_t(n));
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    close(out[0]);
    return line.substr(0, line.find('\n'));
}

}  // namespace

// The preview builds a description from its own folder whatever the current folder:
// it starts playing, which it does only once the first version has built.
TEST(PreviewPaths, TheDescriptionsFilesAreFoundFromAnyFolder) {
    if (!std::getenv("DISPLAY")) GTEST_FAIL() << "the preview needs a display (run the tests under xvfb-run)";
    TempDir dir;
    const fs::path root = dir.path();
    description_folder::make(root);
    for (const description_folder::Place& place : description_folder::places()) {
        SCOPED_TRACE(std::string("in ") + place.cwd + ": preview " + place.input);
        const std::string status = first_status(root / place.cwd, place.input, dir.file("stderr.txt"));
        EXPECT_NE(status.find("\"event\":\"started\""), std::string::npos)
            << status << "\n" << testing_helpers::read_file(dir.file("stderr.txt"));
    }
}
