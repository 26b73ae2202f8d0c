/*
 * Exercises FileSourceC's name lookup, its modes and its whole-file read and write calls against
 * real files in a temporary folder. Reading tries the name as given first and then, for a relative
 * name, inside the base folder. The cache ignores case and is filled by add_to_cache or by a disk
 * read in kDiskCached mode. read_all drains a stream one byte at a time, and InDirectory changes
 * the process's current directory for one scope so relative names resolve inside the temporary
 * folder.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "helpers/TempDir.h"
#include "support/Alloc.h"
#include "support/FileInputStream.h"
#include "support/FileSourceC.h"
#include "support/MemoryInputStream.h"

using namespace vexcode;
using testing_helpers::TempDir;

namespace {

// Stops as soon as read returns anything but 1, so the end of a stream and a failed read both end
// the text.
std::string read_all(InputStream* in) {
    std::string s;
    char c;
    while (in->read(&c, 1) == 1) s += c;
    return s;
}

// Runs with the current directory set to `dir` and restores it after.
struct InDirectory {
    // old is captured in the initializer before the change, so the destructor can go back. The
    // current directory is shared by the whole process.
    explicit InDirectory(const std::string& dir) : old(std::filesystem::current_path()) {
        std::filesystem::current_path(dir);
    }
    ~InDirectory() { std::filesystem::current_path(old); }
    std::filesystem::path old;
};

}  // namespace

TEST(FileSourceC, RelativeNamesFallBackToTheBaseFolder) {
    TempDir dir;
    std::filesystem::create_directory(dir.file("data"));
    dir.write("data/tex.tga", "in-data");
    InDirectory cd(dir.path());

    FileSourceC source;
    // The base folder is relative too and resolves against the directory set by cd. That makes
    // tex.tga, 7 bytes, reachable only as data/tex.tga.
    source.set_base_folder("data");
    EXPECT_EQ(source.file_size("tex.tga"), 7);
    std::unique_ptr<InputStream> in(source.open_input("tex.tga"));
    ASSERT_TRUE(in);
    EXPECT_EQ(read_all(in.get()), "in-data");

    dir.write("tex.tga", "beside");  // the name as given wins
    in.reset(source.open_input("tex.tga"));
    EXPECT_EQ(read_all(in.get()), "beside");

    // Absolute names are tried only as they are.
    std::string absolute = "/tex.tga";
    EXPECT_EQ(source.file_size(absolute.c_str()), -1);
    // Drive-letter and backslash-rooted names count as absolute as well, so no base-folder lookup
    // is tried for them.
    EXPECT_EQ(source.file_size("C:\\tex.tga"), -1);
    EXPECT_EQ(source.open_input("\\tex.tga"), nullptr);
    EXPECT_EQ(source.file_size("missing.tga"), -1);
}

TEST(FileSourceC, CacheOnlyModeNeverReadsTheDisk) {
    TempDir dir;
    std::string path = dir.write("on-disk.bin", "disk");
    FileSourceC source;
    // In kCacheOnly every disk path answers as missing, even for a file that exists: sizes are -1
    // and streams and blocks are null.
    source.set_mode(FileSourceC::kCacheOnly);
    EXPECT_EQ(source.file_size(path.c_str()), -1);
    EXPECT_EQ(source.open_input(path.c_str()), nullptr);
    char buf[8];
    EXPECT_EQ(source.read_into(buf, 8, path.c_str()), -1);
    int32_t size = 99;
    EXPECT_EQ(source.load_whole(path.c_str(), &size), nullptr);

    // The entry is stored as Cached.BIN but found as cached.bin and CACHED.bin, so cache lookups
    // ignore case.
    source.add_to_cache("Cached.BIN", "cache", 5);
    EXPECT_EQ(source.file_size("cached.bin"), 5);
    std::unique_ptr<InputStream> in(source.open_input("CACHED.bin"));
    ASSERT_TRUE(in);
    EXPECT_EQ(read_all(in.get()), "cache");
}

TEST(FileSourceC, CachingModeServesRepeatsFromTheCacheInAnyCase) {
    TempDir dir;
    std::string path = dir.write("Model.lwo", "first");
    FileSourceC source;
    source.set_mode(FileSourceC::kDiskCached);
    // The first open in kDiskCached reads from disk as a FileInputStream. The stream is rewound
    // after its bytes go into the cache, so reading it still yields the whole text.
    std::unique_ptr<InputStream> in(source.open_input(path.c_str()));
    ASSERT_TRUE(in);
    EXPECT_NE(dynamic_cast<FileInputStream*>(in.get()), nullptr);
    EXPECT_EQ(read_all(in.get()), "first");  // rewound after caching
    in.reset();
    ASSERT_EQ(source.cache_count(), 1);

    dir.write("Model.lwo", "changed on disk");
    std::string upper = path;
    // Replaces the last 9 characters, Model.lwo, with MODEL.LWO. The second open is served from
    // the cache as a MemoryInputStream with the old text, though the disk now differs, and no
    // second entry is added.
    upper.replace(upper.size() - 9, 9, "MODEL.LWO");
    in.reset(source.open_input(upper.c_str()));
    ASSERT_TRUE(in);
    EXPECT_NE(dynamic_cast<MemoryInputStream*>(in.get()), nullptr);
    EXPECT_EQ(read_all(in.get()), "first");
    EXPECT_EQ(source.file_size(upper.c_str()), 5);
    EXPECT_EQ(source.cache_count(), 1);
}

TEST(FileSourceC, ReadIntoAndLoadWhole) {
    TempDir dir;
    std::string path = dir.write("a.bin", "0123456789");
    std::string empty = dir.write("empty.bin", "");
    // Both disk modes must agree. A partial read_into returns the count asked for, and load_whole
    // returns a block and size that the caller frees with free_bytes. An empty file still gets a
    // block whose first byte is 0, and a missing file gives null.
    for (auto mode : {FileSourceC::kDiskOnly, FileSourceC::kDiskCached}) {
        FileSourceC source;
        source.set_mode(mode);
        char buf[4];
        EXPECT_EQ(source.read_into(buf, 4, path.c_str()), 4);
        EXPECT_EQ(std::string(buf, 4), "0123");
        int32_t size = 0;
        uint8_t* block = source.load_whole(path.c_str(), &size);
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(size, 10);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(block), 10), "0123456789");
        free_bytes(block);

        block = source.load_whole(empty.c_str(), &size);
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(size, 0);
        EXPECT_EQ(block[0], 0);
        free_bytes(block);
        EXPECT_EQ(source.load_whole(dir.file("none").c_str(), &size), nullptr);
    }
    FileSourceC source;
    int32_t size = 0;
    // With allocation failing, load_whole returns null rather than throwing.
    alloc_faults::fail_after(0);
    EXPECT_EQ(source.load_whole(path.c_str(), &size), nullptr);
    alloc_faults::reset();
}

TEST(FileSourceC, SaveWholeWritesAndTruncates) {
    TempDir dir;
    std::string path = dir.write("out.bin", "a much longer old content");
    FileSourceC source;
    source.set_base_folder(dir.path().c_str());
    // The 3 new bytes replace the longer old text wholly, leaving no tail of it.
    EXPECT_TRUE(source.save_whole("new", 3, path.c_str()));
    EXPECT_EQ(testing_helpers::read_file(path), "new");
    EXPECT_FALSE(source.save_whole("x", 1, dir.file("no/such/folder.bin").c_str()));
    // Writing has no base-folder fallback: a relative name is relative to the
    // current directory only.
    EXPECT_FALSE(source.save_whole("x", 1, "no-such-folder-here/out.bin"));
    EXPECT_FALSE(source.save_whole("x", 1, "/dev/full"));  // a failing flush is a failure
}
