/*
 * Checks write_output_file and OutputFile on real POSIX files. Both write a target through a
 * temporary beside it and rename it into place. The mode follows the umask, and replacing happens
 * only when asked and replaces a symbolic link rather than following it. Temporaries get fresh
 * names and never write through links already present, a killed writer leaves the old target, and
 * remove_pending_outputs deletes open temporaries. names_in lists a folder so a test can show no
 * temporary was left, and Umask sets the process mask for one scope and then restores it.
 */
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "helpers/TempDir.h"
#include "support/FileSourceC.h"
#include "support/OutputFile.h"

using testing_helpers::read_file;
using testing_helpers::TempDir;
using vexcode::OutputFile;
using vexcode::write_output_file;

namespace {

namespace fs = std::filesystem;

// The names in `dir`, so that a test can tell no temporary was left behind.
std::set<std::string> names_in(const std::string& dir) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) names.insert(entry.path().filename().string());
    return names;
}

// ::umask returns the previous mask, so the initializer saves it for the destructor to put back.
// The mask applies to the whole process.
struct Umask {
    explicit Umask(mode_t mask) : old(::umask(mask)) {}
    ~Umask() { ::umask(old); }
    mode_t old;
};

}  // namespace

TEST(OutputFile, WritesTheWholeFileWithTheModeTheUmaskGives) {
    // A file created under each mask gets 0666 with the mask's bits cleared: 0644 under 022, 0640
    // under 027 and 0664 under 002.
    for (const mode_t mask : {mode_t(022), mode_t(027), mode_t(002)}) {
        SCOPED_TRACE(mask);
        TempDir dir;
        const std::string target = dir.file("out.mp4");
        std::string error;
        {
            Umask umask(mask);
            // false asks that no existing target be replaced. None exists here, so the write
            // succeeds.
            ASSERT_TRUE(write_output_file(target, "abc", 3, false, error)) << error;
        }
        EXPECT_EQ(read_file(target), "abc");
        struct stat st {};
        ASSERT_EQ(::lstat(target.c_str(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(st.st_mode & 07777, 0666 & ~mask);
        EXPECT_EQ(names_in(dir.path()), std::set<std::string>{"out.mp4"});
    }
}

TEST(OutputFile, ReplacesOnlyWhenAskedAndNeverThroughALink) {
    TempDir dir;
    const std::string victim = dir.write("victim", "keep");
    const std::string file = dir.write("file", "old");
    const std::string link = dir.file("link");
    fs::create_symlink(victim, link);
    std::string error;
    // Refused: the file and the link stay as they are, and nothing is left beside them.
    EXPECT_FALSE(write_output_file(file, "new", 3, false, error));
    EXPECT_NE(error.find("already exists"), std::string::npos) << error;
    // A link at the name counts as an existing file too, so without leave to replace it the write
    // is refused and victim is untouched.
    EXPECT_FALSE(write_output_file(link, "new", 3, false, error));
    EXPECT_EQ(read_file(file), "old");
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(names_in(dir.path()), (std::set<std::string>{"victim", "file", "link"}));
    // Asked: the name is replaced, the link itself rather than what it points at.
    ASSERT_TRUE(write_output_file(file, "new", 3, true, error)) << error;
    // Replacing at the link's name puts a new file over the link itself. link becomes a regular
    // file holding new, while victim still holds keep.
    ASSERT_TRUE(write_output_file(link, "new", 3, true, error)) << error;
    EXPECT_EQ(read_file(file), "new");
    EXPECT_FALSE(fs::is_symlink(link));
    EXPECT_EQ(read_file(link), "new");
    EXPECT_EQ(read_file(victim), "keep");
}

TEST(OutputFile, TemporaryNamesAreNeverFixedOrShared) {
    TempDir dir;
    const std::string victim = dir.write("victim", "keep");
    // Links where fixed temporary names used to be: none of them is written through.
    for (const char* name : {"out.png.part", ".out.png.tmp", ".out.tmp", ".out.partial.png"})
        fs::create_symlink(victim, dir.file(name));
    // Eight OutputFiles opened on one target must each get a distinct temporary in the target's
    // folder, keeping the .png extension and not being a link.
    std::vector<OutputFile> files(8);
    std::set<std::string> temps;
    std::string error;
    for (OutputFile& f : files) {
        ASSERT_TRUE(f.open(dir.file("out.png"), error)) << error;
        temps.insert(f.temp_path());
        EXPECT_EQ(fs::path(f.temp_path()).parent_path(), fs::path(dir.path()));
        EXPECT_EQ(fs::path(f.temp_path()).extension(), ".png");
        EXPECT_FALSE(fs::is_symlink(f.temp_path()));
    }
    EXPECT_EQ(temps.size(), files.size());
    // Writing one byte through every temporary leaves victim unchanged, so none of the linked
    // names was opened.
    for (OutputFile& f : files) ASSERT_TRUE(f.write("x", 1, error)) << error;
    EXPECT_EQ(read_file(victim), "keep");
    // Runs at once on one target: each rename is whole, the last one wins.
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&dir, t] {
            const std::string body(4096 * (t + 1), char('a' + t));
            std::string why;
            // Each thread writes its own letter in a body of 4096 × (t + 1) bytes, 50 times,
            // replacing each time.
            for (int i = 0; i < 50; ++i) EXPECT_TRUE(write_output_file(dir.file("shared"), body.data(), body.size(), true, why)) << why;
        });
    for (std::thread& t : threads) t.join();
    const std::string shared = read_file(dir.file("shared"));
    ASSERT_FALSE(shared.empty());
    // If each rename is whole, the file holds only one letter and its size matches that letter. A
    // 'c' body, for example, must be 3 × 4096 = 12288 bytes.
    EXPECT_EQ(shared, std::string(shared.size(), shared[0]));
    EXPECT_EQ(shared.size(), 4096u * size_t(shared[0] - 'a' + 1));
    // Destroying the uncommitted OutputFiles removes their temporaries, so no name containing
    // partial- remains.
    files.clear();
    const std::set<std::string> left = names_in(dir.path());
    for (const std::string& name : left) EXPECT_EQ(name.find("partial-"), std::string::npos) << name;
}

TEST(OutputFile, AWriterKilledBeforeTheRenameLeavesTheTargetAsItWas) {
    TempDir dir;
    const std::string target = dir.write("frame_00000.png", "whole old frame");
    std::string error;
    // The child writes part of a frame, then kills itself with SIGKILL, so no destructor or exit
    // handler runs. The parent checks that the target still holds the old frame.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        OutputFile f;
        // Exit codes 3 and 4 mark only a failed open or a kill that did not happen. The parent
        // demands death by signal.
        if (!f.open(target, error)) ::_exit(3);
        f.write("half a fr", 9, error);
        ::raise(SIGKILL);
        ::_exit(4);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(read_file(target), "whole old frame");
}

TEST(OutputFile, PendingTemporariesCanBeRemovedOnTheWayOut) {
    TempDir dir;
    OutputFile a, b;
    std::string error;
    ASSERT_TRUE(a.open(dir.file("a.mp4"), error)) << error;
    ASSERT_TRUE(b.open(dir.file("b.png"), error)) << error;
    ASSERT_TRUE(write_output_file(dir.file("c.txt"), "c", 1, false, error)) << error;
    EXPECT_EQ(names_in(dir.path()).size(), 3u);
    // Removes the temporaries of a and b, both open and uncommitted, but not c.txt, which
    // write_output_file had already finished.
    vexcode::remove_pending_outputs();
    EXPECT_EQ(names_in(dir.path()), std::set<std::string>{"c.txt"});
    // The owners' own clean-up after that is harmless.
    EXPECT_FALSE(a.commit(false, error));
    b.discard();
    EXPECT_EQ(names_in(dir.path()), std::set<std::string>{"c.txt"});
}

// The file source writes files by name the same way: beside the name, renamed when
// whole, so a second name of the old file keeps the old bytes.
TEST(OutputFile, TheFileSourceWritesThroughIt) {
    TempDir dir;
    const std::string path = dir.write("saved.bin", "old bytes");
    // The hard link shares the old file's data. Its keeping the old bytes shows that save_whole
    // made a new file and renamed it over the name, rather than rewriting in place.
    fs::create_hard_link(path, dir.file("second_name"));
    vexcode::FileSourceC source;
    ASSERT_TRUE(source.save_whole("new", 3, path.c_str()));
    EXPECT_EQ(read_file(path), "new");
    EXPECT_EQ(read_file(dir.file("second_name")), "old bytes");
    vexcode::OutputStream* out = source.open_output(dir.file("streamed.bin").c_str());
    ASSERT_NE(out, nullptr);
    // The stream writes to a temporary, so the target name does not exist until close.
    EXPECT_FALSE(fs::exists(dir.file("streamed.bin")));
    EXPECT_EQ(out->write("abc", 3), 3);
    out->close();
    delete out;
    EXPECT_EQ(read_file(dir.file("streamed.bin")), "abc");
    EXPECT_EQ(names_in(dir.path()), (std::set<std::string>{"saved.bin", "second_name", "streamed.bin"}));
}
