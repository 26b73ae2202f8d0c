#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "helpers/TempDir.h"
#include "platform/FileWatcher.h"

using testing_helpers::TempDir;
namespace fs = std::filesystem;

namespace {

void write_text(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

// How editors save: the whole text to a new file, renamed over the old one.
void save_by_rename(const std::string& path, const std::string& text) {
    const std::string temp = path + ".swp";
    write_text(temp, text);
    fs::rename(temp, path);
}

}  // namespace

// Each way a save can reach the disk is one answer naming the file, after the burst of
// events it makes; files nobody named stay quiet.
TEST(FileWatcher, SavesOfWatchedFilesAreOneAnswerEach) {
    TempDir dir;
    fs::create_directories(dir.file("seq"));
    const std::string description = dir.file("demo.json"), picture = dir.file("logo.png"),
                      other = dir.file("notes.txt"), frame = dir.file("seq/frame0002.jpg");
    write_text(description, "{}");
    write_text(picture, "x");
    write_text(other, "x");
    platform::FileWatcher watcher;
    ASSERT_TRUE(watcher.ok()) << watcher.error();
    ASSERT_TRUE(watcher.watch({description, picture}, {dir.file("seq")})) << watcher.error();

    struct Case {
        const char* what;
        std::function<void()> save;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"written in place", [&] { write_text(description, "{\"a\": 1}"); }, {description}},
        {"renamed over", [&] { save_by_rename(picture, "y"); }, {picture}},
        {"both in one burst", [&] {
             write_text(description, "{\"a\": 2}");
             save_by_rename(picture, "z");
         }, {description, picture}},
        {"a new file in a watched folder", [&] { write_text(frame, "j"); }, {frame}},
        {"deleted", [&] { fs::remove(picture); }, {picture}},
    };
    for (const Case& c : cases) {
        c.save();
        EXPECT_EQ(watcher.wait(5000, 50, 1000), c.expected) << c.what;
    }
    write_text(other, "unrelated");
    EXPECT_TRUE(watcher.wait(200, 50, 1000).empty()) << "a file nobody named";
}

TEST(FileWatcher, WakeEndsAWaitAtOnce) {
    TempDir dir;
    platform::FileWatcher watcher;
    ASSERT_TRUE(watcher.watch({dir.file("a.json")}, {}));
    std::thread waker([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        watcher.wake();
    });
    const auto started = std::chrono::steady_clock::now();
    EXPECT_TRUE(watcher.wait(60000, 50, 1000).empty());
    waker.join();
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(30));
}
