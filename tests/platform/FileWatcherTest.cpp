#include <gtest/gtest.h>

#include <algorithm>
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

// A change made while the caller is busy (a build) and queued before it watches again
// is still there after: the folders it keeps are not dropped and watched anew.
TEST(FileWatcher, WatchingAgainKeepsChangesAlreadyQueued) {
    TempDir dir;
    fs::create_directories(dir.file("pics"));
    const std::string description = dir.file("demo.json"), picture = dir.file("pics/logo.png");
    write_text(description, "{}");
    platform::FileWatcher watcher;
    ASSERT_TRUE(watcher.watch({description}, {})) << watcher.error();
    write_text(description, "{\"saved\": \"during the build\"}");
    ASSERT_TRUE(watcher.watch({description, picture}, {})) << watcher.error();
    EXPECT_EQ(watcher.wait(5000, 50, 1000), std::vector<std::string>{description});
    // A folder no longer named is let go; the one still named keeps working.
    ASSERT_TRUE(watcher.watch({picture}, {}));
    write_text(description, "{}");
    write_text(picture, "p");
    EXPECT_EQ(watcher.wait(5000, 50, 1000), std::vector<std::string>{picture});
}

// A watched folder that goes away (deleted, moved aside, or with the folder above it)
// counts as a change to its files, and when it is back its files are watched again;
// a folder that is not there yet is waited for the same way.
TEST(FileWatcher, FoldersThatGoAndComeBackAreWatchedAgain) {
    struct Case {
        const char* what;
        const char* folder;  // under the test's folder
        std::function<void(const std::string& top)> take_away;
    };
    const Case cases[] = {
        {"deleted", "pics", [](const std::string& top) { fs::remove_all(top + "/pics"); }},
        {"moved aside", "pics", [](const std::string& top) { fs::rename(top + "/pics", top + "/pics.old"); }},
        {"deleted with its parent", "a/b", [](const std::string& top) { fs::remove_all(top + "/a"); }},
        {"not there yet", "new/pics", [](const std::string&) {}},
    };
    for (const Case& c : cases) {
        TempDir dir;
        const std::string top = dir.path();
        const std::string folder = dir.file(c.folder), file = folder + "/logo.png";
        const bool there_at_first = std::string(c.what) != "not there yet";
        if (there_at_first) {
            fs::create_directories(folder);
            write_text(file, "1");
        }
        platform::FileWatcher watcher;
        ASSERT_TRUE(watcher.watch({file}, {})) << c.what << ": " << watcher.error();
        if (there_at_first) {
            c.take_away(top);
            EXPECT_EQ(watcher.wait(5000, 50, 1000), std::vector<std::string>{file}) << c.what << ": gone";
            EXPECT_FALSE(watcher.take_notes().empty()) << c.what << ": the loss is said";
        }
        fs::create_directories(folder);
        write_text(file, "2");
        EXPECT_EQ(watcher.wait(5000, 50, 1000), std::vector<std::string>{file}) << c.what << ": back";
        write_text(file, "3");
        EXPECT_EQ(watcher.wait(5000, 50, 1000), std::vector<std::string>{file}) << c.what << ": watched again";
    }
}

// When the system's queue runs over, the changes it dropped are unknown: every
// watched file counts as changed, even one whose own event was among those dropped.
TEST(FileWatcher, AnOverflowedQueueIsEverythingChanged) {
    int limit = 16384;
    if (std::FILE* f = std::fopen("/proc/sys/fs/inotify/max_queued_events", "r")) {
        if (std::fscanf(f, "%d", &limit) != 1) limit = 16384;
        std::fclose(f);
    }
    if (limit > 200000) GTEST_SKIP() << "the queue holds " << limit << " events; too many to fill here";
    TempDir dir;
    fs::create_directories(dir.file("busy"));
    const std::string description = dir.file("demo.json");
    write_text(description, "{}");
    platform::FileWatcher watcher;
    ASSERT_TRUE(watcher.watch({description}, {dir.file("busy")}));
    // Distinct names, so that the kernel cannot fold the events into one; the watched
    // file changes last, after the queue is full.
    for (int i = 0; i <= limit / 2 + 1; ++i) {
        const std::string name = dir.file("busy/f" + std::to_string(i));
        write_text(name, "");
        fs::remove(name);
    }
    write_text(description, "{\"a\": 1}");
    const std::vector<std::string> changed = watcher.wait(5000, 50, 5000);
    EXPECT_NE(std::find(changed.begin(), changed.end(), description), changed.end());
    EXPECT_NE(std::find(changed.begin(), changed.end(), dir.file("busy")), changed.end());
    EXPECT_FALSE(watcher.take_notes().empty());
}
