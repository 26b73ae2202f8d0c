#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "helpers/TempDir.h"
#include "velkaram/VideoEncoder.h"

using testing_helpers::TempDir;
namespace fs = std::filesystem;

namespace {

// An executable called `name` in `folder`.
void plant(const std::string& folder, const std::string& name) {
    fs::create_directories(folder);
    const std::string path = folder + "/" + name;
    std::ofstream(path) << "#!/bin/sh\nexit 0\n";
    ::chmod(path.c_str(), 0755);
}

struct Restore {
    Restore() : path(std::getenv("PATH") ? std::getenv("PATH") : ""), cwd(fs::current_path()) {}
    ~Restore() {
        ::setenv("PATH", path.c_str(), 1);
        fs::current_path(cwd);
    }
    std::string path;
    fs::path cwd;
};

}  // namespace

// ffmpeg and ffprobe are looked for in absolute folders of PATH only: an empty entry
// and a relative one (".", "bin", "./bin") would find a program planted in the folder
// the tool runs in.
TEST(ProgramPath, EmptyAndRelativeEntriesAreSkipped) {
    Restore restore;
    TempDir dir;
    // The folder we run in holds ffmpeg, and so do its bin and tools/bin.
    plant(dir.path(), "ffmpeg");
    plant(dir.file("bin"), "ffmpeg");
    plant(dir.file("tools/bin"), "ffmpeg");
    plant(dir.file("system"), "ffmpeg");
    fs::current_path(dir.path());
    const std::string system = dir.file("system");
    struct Case {
        std::string path;
        std::string found;
    } cases[] = {
        {"", ""},
        {":", ""},
        {".", ""},
        {"bin", ""},
        {"./bin:tools/bin", ""},
        {"::" + system, system + "/ffmpeg"},
        {".:" + system, system + "/ffmpeg"},
        {"bin:" + system + ":", system + "/ffmpeg"},
        {system + "::.", system + "/ffmpeg"},
    };
    for (const Case& c : cases) {
        ::setenv("PATH", c.path.c_str(), 1);
        EXPECT_EQ(velkaram::find_program_on_path("ffmpeg"), c.found) << "PATH=\"" << c.path << "\"";
    }
}
