#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "helpers/TempDir.h"
#include "platform/Paths.h"

using platform::PrivateFolder;
using testing_helpers::TempDir;

TEST(Paths, ExecutableAndCurrentDirectory) {
    std::string exe = platform::executable_path();
    EXPECT_EQ(std::filesystem::path(exe).filename(), "test_platform");
    std::string here = platform::current_directory();
    TempDir dir;
    EXPECT_TRUE(platform::set_current_directory(dir.path()));
    EXPECT_EQ(std::filesystem::canonical(platform::current_directory()), std::filesystem::canonical(dir.path()));
    EXPECT_FALSE(platform::set_current_directory(dir.file("missing")));
    EXPECT_TRUE(platform::set_current_directory(here));
    EXPECT_FALSE(platform::temp_directory().empty());
    EXPECT_STREQ(platform::library_suffix(), ".so");
}

TEST(Paths, PrivateFolderIsCreatedClosedToOthers) {
    TempDir dir;
    std::string path = dir.file("kosm316");
    ASSERT_EQ(platform::make_private_folder(path), PrivateFolder::kReady);
    struct stat st;
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(platform::make_private_folder(path), PrivateFolder::kReady);  // existing is fine
}

TEST(Paths, PrivateFolderRefusesWhatOthersCouldPlantLibrariesIn) {
    TempDir dir;
    // A link to a folder, even one of ours.
    std::filesystem::create_directory(dir.file("real"));
    ::chmod(dir.file("real").c_str(), 0700);
    std::filesystem::create_directory_symlink(dir.file("real"), dir.file("link"));
    EXPECT_EQ(platform::make_private_folder(dir.file("link")), PrivateFolder::kUnsafe);

    // A folder open to others.
    std::filesystem::create_directory(dir.file("open"));
    ::chmod(dir.file("open").c_str(), 0777);
    EXPECT_EQ(platform::make_private_folder(dir.file("open")), PrivateFolder::kUnsafe);

    // A plain file where the folder should be.
    dir.write("file", "x");
    EXPECT_EQ(platform::make_private_folder(dir.file("file")), PrivateFolder::kNotCreated);

    // A folder that belongs to someone else (needs the right to give it away).
    std::filesystem::create_directory(dir.file("theirs"));
    ::chmod(dir.file("theirs").c_str(), 0700);
    if (::chown(dir.file("theirs").c_str(), 65534, 65534) != 0) GTEST_SKIP() << "cannot change owners here";
    EXPECT_EQ(platform::make_private_folder(dir.file("theirs")), PrivateFolder::kUnsafe);
}
