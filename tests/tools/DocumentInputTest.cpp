#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "DescriptionFolder.h"
#include "ToolRun.h"
#include "helpers/TempDir.h"

// Every command that reads a document reads a description in its place, built in
// memory from the description's own folder, whatever the current folder is.

using testing_helpers::TempDir;
namespace fs = std::filesystem;

namespace {

ToolRun run_in(const TempDir& dir, const fs::path& cwd, const std::string& args) {
    return velkaram(dir, args, cwd.string());
}

}  // namespace

TEST(DescriptionInput, EveryCommandFindsTheDescriptionsFilesFromAnyFolder) {
    TempDir dir;
    const fs::path root = dir.path();
    description_folder::make(root);
    // The document that build makes from the description named by its absolute path.
    ToolRun reference = run_in(dir, root, "build " + shell_quoted((root / "proj/demo.json").string()) + " -o " +
                                              shell_quoted((root / "reference.dmo").string()));
    ASSERT_EQ(reference.exit_code, 0) << reference.err;
    const std::string document = testing_helpers::read_file((root / "reference.dmo").string());

    int n = 0;
    for (const description_folder::Place& place : description_folder::places()) {
        const fs::path cwd = root / place.cwd;
        const std::string in = shell_quoted(place.input);
        const fs::path out = root / ("out" + std::to_string(n++));
        fs::create_directories(out);
        auto at = [&](const char* name) { return shell_quoted((out / name).string()); };
        struct Case {
            std::string args;
            std::string shows;  // on stdout
        };
        const Case cases[] = {
            {"build " + in + " -o " + at("demo.dmo"), ""},
            {"plot " + in + " --timeline -o " + at("timeline.svg"), ""},
            {"inspect " + in, "pics/deep/b.tga"},
            {"render " + in + " --out " + at("frames") + " --fps 1 --frames 1", ""},
            {"decompile " + in + " -o " + at("described/demo.json"), ""},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string("in ") + place.cwd + ": " + c.args);
            ToolRun r = run_in(dir, cwd, c.args);
            EXPECT_EQ(r.exit_code, 0) << r.err;
            EXPECT_NE(r.out.find(c.shows), std::string::npos) << r.out;
        }
        EXPECT_EQ(testing_helpers::read_file((out / "demo.dmo").string()), document) << place.input;
        EXPECT_TRUE(fs::is_regular_file(out / "timeline.svg"));
        EXPECT_TRUE(fs::is_regular_file(out / "frames/frame_00000.png"));
        // The decompiled description's pictures are the ones it was built from.
        EXPECT_EQ(testing_helpers::read_file((out / "described/pics/deep/b.tga").string()),
                  description_folder::tga(70, 80, 90));
    }
}

// A description that does not build is refused by each command with its
// "FILE:LINE: PATH: REASON" line, not as a document "in wrong format".
TEST(DescriptionInput, ADescriptionThatDoesNotBuildSaysWhereAndWhy) {
    TempDir dir;
    const fs::path root = dir.path();
    description_folder::make(root);
    description_folder::write(root / "proj/bad.json", "{\"format_version\": 1,\n \"files\": [{\"item\": "
                                                      "{\"class_name\": \"Image\", \"file\": \"gone.tga\"}}]}\n");
    const std::string where = "bad.json:2: files[0].item.file: missing file \"" + (root / "proj/gone.tga").string() + "\"";
    for (const std::string& args : {"render bad.json --out " + shell_quoted(dir.file("frames")) + " --fps 1",
                                    std::string("inspect bad.json"), "plot bad.json --timeline -o " + shell_quoted(dir.file("t.svg")),
                                    "decompile bad.json -o " + shell_quoted(dir.file("d/d.json"))}) {
        SCOPED_TRACE(args);
        ToolRun r = run_in(dir, root / "proj", args);
        EXPECT_EQ(r.exit_code, 1);
        EXPECT_NE(r.err.find(where), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("wrong format"), std::string::npos) << r.err;
    }
    EXPECT_FALSE(fs::exists(dir.file("t.svg")));
    EXPECT_FALSE(fs::exists(dir.file("d/d.json")));
}
