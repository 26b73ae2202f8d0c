#include <gtest/gtest.h>

#include <string>

#include "ToolRun.h"
#include "helpers/LwoWriter.h"
#include "helpers/TempDir.h"

using testing_helpers::TempDir;

TEST(LightwaveCommands, ShowAnObjectAndItsTrace) {
    TempDir dir;
    std::string path = dir.write("grid.lwo", testing_helpers::make_grid_object(4));
    ToolRun text = velkaram(dir, "lwo " + shell_quoted(path) + " --trace 1");
    EXPECT_EQ(text.exit_code, 0) << text.err;
    EXPECT_NE(text.out.find("  layer 0 \"grid\": 9 points, 4 polygons (16 corners), 0 bones\n"), std::string::npos)
        << text.out;
    EXPECT_NE(text.out.find("    UV map \"uv\": 9 pairs\n"), std::string::npos);
    EXPECT_NE(text.out.find("    color         0.2 0.4 0.6\n"), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("\ntrace (level 1):\nFORM length="), std::string::npos);

    ToolRun json = velkaram(dir, "lwo --json " + shell_quoted(path));
    EXPECT_EQ(json.exit_code, 0);
    EXPECT_EQ(json.out.rfind("{\n  \"format_version\": 1,\n", 0), 0u) << json.out;
    EXPECT_NE(json.out.find("\"loaded\": true"), std::string::npos);
    EXPECT_NE(json.out.find("\"polygons\": 4"), std::string::npos);
    EXPECT_NE(json.out.find("\"trace\": null"), std::string::npos);

    // A damaged object: the reader's message on stderr, exit code 1.
    std::string bytes = testing_helpers::make_grid_object(4);
    std::string cut = dir.write("cut.lwo", bytes.substr(0, bytes.size() - 7));
    ToolRun bad = velkaram(dir, "lwo " + shell_quoted(cut));
    EXPECT_EQ(bad.exit_code, 1);
    EXPECT_EQ(bad.err, "velkaram lwo: LWO2-Parser (" + cut + "): Read out of bounds. File is corrupt!\n");
    ToolRun bad_json = velkaram(dir, "lwo --json " + shell_quoted(cut));
    EXPECT_EQ(bad_json.exit_code, 1);
    EXPECT_NE(bad_json.out.find("\"loaded\": false"), std::string::npos);

    EXPECT_EQ(velkaram(dir, "lwo " + shell_quoted(path) + " --trace 3").exit_code, 2);
    EXPECT_EQ(velkaram(dir, "lwo").exit_code, 2);
    EXPECT_EQ(velkaram(dir, "lwo " + shell_quoted(dir.file("none.lwo"))).exit_code, 1);
    ToolRun help = velkaram(dir, "lwo --help");
    EXPECT_EQ(help.exit_code, 0);
    EXPECT_EQ(help.out.rfind("Usage: velkaram lwo FILE [--trace 1|2] [--json]\n", 0), 0u);
}

TEST(LightwaveCommands, ShowASceneWithTheObjectsItLoads) {
    TempDir dir;
    dir.write("grid.lwo", testing_helpers::make_grid_object(4));
    // The object is found beside the scene, wherever the tool runs.
    std::string path = dir.write("s.lws",
                                 "LWSC\n3\n\nLastFrame 90\nLoadObjectLayer 1 grid.lwo\n"
                                 "ObjectMotion\nNumChannels 1\nChannel 1\n{ Envelope\n 2\n Key 0 0 0 0 0 0 0 0\n"
                                 " Key 5 3 0 0 0 0 0 0\n Behaviors 1 1\n}\nAddCamera\nCameraName Eye\n");
    ToolRun text = velkaram(dir, "lws " + shell_quoted(path));
    EXPECT_EQ(text.exit_code, 0) << text.err;
    EXPECT_NE(text.out.find("frames: 0 .. 90 step 1 at 25 per second (current 0)\n"), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("  object 0x10000000 \"grid\"\n"), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("    y        2 keys, 0 .. 3 s, value 0 .. 5, pre 1 post 1\n"), std::string::npos);
    EXPECT_NE(text.out.find("  camera 0x30000000 \"Eye\"\n"), std::string::npos);
    EXPECT_NE(text.out.find("  mesh 0: \"grid.lwo\"\n"), std::string::npos);

    ToolRun json = velkaram(dir, "lws --json " + shell_quoted(path));
    EXPECT_EQ(json.exit_code, 0);
    EXPECT_NE(json.out.find("\"frames\": {\"first\": 0, \"last\": 90, \"step\": 1, \"current\": 0, \"per_second\": 25}"),
              std::string::npos)
        << json.out;

    std::string bad = dir.write("bad.lws", "LWSC\n3\n\nLoadObjectLayer 1 missing.lwo\n");
    ToolRun failed = velkaram(dir, "lws " + shell_quoted(bad));
    EXPECT_EQ(failed.exit_code, 1);
    EXPECT_EQ(failed.err, "velkaram lws: LWSC3-Parser (" + bad +
                              "): Error importing mesh: LWO2-Parser (missing.lwo): Unable to load file!\n");
    EXPECT_EQ(velkaram(dir, "lws --trace 1 " + shell_quoted(path)).exit_code, 2);
}
