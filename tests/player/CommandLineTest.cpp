#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "player/CommandLine.h"

namespace {

bool parse(std::vector<std::string> args, player::CommandLine& out, std::string& error) {
    args.insert(args.begin(), "halcyrne");
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    return player::parse_command_line(int(argv.size()), argv.data(), out, error);
}

}  // namespace

TEST(CommandLine, NoOptionsMeansTheDialogWithTheDefaults) {
    player::CommandLine cl;
    std::string error;
    ASSERT_TRUE(parse({}, cl, error));
    EXPECT_TRUE(cl.show_dialog);
    EXPECT_FALSE(cl.help);
    EXPECT_TRUE(cl.settings.fullscreen);
    EXPECT_EQ(cl.settings.resolution_index, 2);
    EXPECT_TRUE(cl.settings.use_display_lists);
    EXPECT_FALSE(cl.settings.use_texture_compression);
    EXPECT_TRUE(cl.settings.vsync);
    EXPECT_FALSE(cl.settings.stats);
}

TEST(CommandLine, OptionsSetTheSettings) {
    player::CommandLine cl;
    std::string error;
    ASSERT_TRUE(parse({"--no-dialog", "--windowed", "--resolution", "7", "--display-lists", "off",
                       "--texture-compression", "on", "--vsync", "off", "--stats"},
                      cl, error))
        << error;
    EXPECT_FALSE(cl.settings.vsync);
    EXPECT_TRUE(cl.settings.stats);
    EXPECT_FALSE(cl.show_dialog);
    EXPECT_FALSE(cl.settings.fullscreen);
    EXPECT_EQ(cl.settings.resolution_index, 7);
    EXPECT_FALSE(cl.settings.use_display_lists);
    EXPECT_TRUE(cl.settings.use_texture_compression);
}

TEST(CommandLine, UsageErrorsNameTheProblem) {
    struct Case {
        std::vector<std::string> args;
        const char* error_part;
    } cases[] = {
        {{"--resolution", "8"}, "0 to 7"},
        {{"--resolution", "two"}, "0 to 7"},
        {{"--resolution"}, "needs a value"},
        {{"--display-lists", "maybe"}, "on or off"},
        // Exactly the words the help names.
        {{"--display-lists", "yes"}, "on or off"},
        {{"--texture-compression", "1"}, "on or off"},
        {{"--texture-compression", "ON"}, "on or off"},
        {{"--vsync", "adaptive"}, "on or off"},
        {{"--vsync"}, "needs a value"},
        {{"--replace"}, "need --render"},
        {{"--frobnicate"}, "unknown option"},
        {{"--fps", "25"}, "need --render"},
        {{"--render", "out"}, "needs --fps"},
        {{"--render", "out", "--fps", "-3"}, "--fps takes"},
        {{"--render", "out", "--fps", "25", "--size", "640"}, "--size takes"},
        {{"--render", "out", "--fps", "25", "--from", "100", "--to", "100"}, "--to must come after"},
        {{"--render", "out", "--fps", "25", "--frames", "0"}, "--frames takes"},
    };
    for (const Case& c : cases) {
        player::CommandLine cl;
        std::string error;
        EXPECT_FALSE(parse(c.args, cl, error)) << c.args[0];
        EXPECT_NE(error.find(c.error_part), std::string::npos) << error;
    }
}

TEST(CommandLine, RenderSkipsTheDialogAndPlaysWindowed) {
    player::CommandLine cl;
    std::string error;
    ASSERT_TRUE(parse({"--fullscreen", "--render", "shots", "--fps", "30", "--from", "2048", "--to", "4096", "--size",
                       "320x240"},
                      cl, error))
        << error;
    EXPECT_TRUE(cl.render);
    EXPECT_FALSE(cl.show_dialog);
    EXPECT_FALSE(cl.settings.fullscreen);
    EXPECT_EQ(cl.render_options.out_dir, "shots");
    EXPECT_EQ(cl.render_options.fps, 30);
    EXPECT_EQ(cl.render_options.from, 2048);
    EXPECT_TRUE(cl.render_options.has_to);
    EXPECT_EQ(cl.render_options.to, 4096);
    EXPECT_EQ(cl.render_options.width, 320);
    EXPECT_EQ(cl.render_options.height, 240);
    EXPECT_EQ(cl.render_options.frames, 0);
}
