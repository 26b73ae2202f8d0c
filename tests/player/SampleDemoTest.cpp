#include <gtest/gtest.h>
#include <png.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "helpers/TempDir.h"

// The sample demo as a demo maker builds it: assets written by vk_demo_assets, the
// document built from demo/halcyrne.json with `velkaram build`, then rendered. A render
// stops with an error where the player would show a message box, so a render that
// succeeds means every effect and item of the demo loaded and drew.

using testing_helpers::TempDir;
namespace fs = std::filesystem;

namespace {

struct ToolRun {
    int exit_code = -1;
    std::string err, out;
};

ToolRun run(const TempDir& dir, const std::string& command) {
    const std::string err = dir.file("stderr.txt"), out = dir.file("stdout.txt");
    const int status = std::system((command + " >'" + out + "' 2>'" + err + "'").c_str());
    return ToolRun{WIFEXITED(status) ? WEXITSTATUS(status) : -1, testing_helpers::read_file(err),
                   testing_helpers::read_file(out)};
}

std::string quoted(const std::string& s) { return "'" + s + "'"; }

const std::string kTool = quoted(VELKARAM_TOOL);
// Our plugins: the Box effect, the Picture effect and the Shader effect.
const std::string kPlugins = " --plugins " + quoted(std::string(VK_PLUGIN_DIR) + "/sample");

// The mean of every channel of every pixel of a PNG file, 0 to 255; -1 when it cannot
// be read.
double mean_brightness(const std::string& path) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return -1;
    image.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) return -1;
    double sum = 0;
    for (uint8_t v : rgb) sum += v;
    return rgb.empty() ? -1 : sum / double(rgb.size());
}

size_t count_files(const std::string& folder) {
    size_t n = 0;
    for (const auto& e : fs::directory_iterator(folder)) n += e.path().extension() == ".png";
    return n;
}

TEST(SampleDemo, BuildsRendersWithoutABoxAsFramesAndVideoAndSurvivesDecompile) {
    TempDir dir;
    ASSERT_EQ(run(dir, quoted(VK_DEMO_ASSETS) + " " + quoted(dir.path())).exit_code, 0);
    fs::copy_file(VK_SAMPLE_DESCRIPTION, dir.file("halcyrne.json"));
    const std::string doc = dir.file("demo.dmo");
    ToolRun build = run(dir, kTool + " build " + quoted(dir.file("halcyrne.json")) + " -o " + quoted(doc) + kPlugins);
    ASSERT_EQ(build.exit_code, 0) << build.err;

    // The markers are where the parts start; the nested scenes draw at every whole
    // multiple of their own length (52 s is 13 x 4 s), where their clock stands at
    // the length itself.
    ToolRun at = run(dir, kTool + " inspect --json --at lightwave,nested,outro,52s " + quoted(doc) + kPlugins);
    ASSERT_EQ(at.exit_code, 0) << at.err;
    const nlohmann::json report = nlohmann::json::parse(at.out);
    ASSERT_EQ(report["at"].size(), 4u);
    EXPECT_EQ(report["at"][0]["time"], 32 * 2048);
    EXPECT_EQ(report["at"][1]["time"], 48 * 2048);
    EXPECT_EQ(report["at"][2]["time"], 56 * 2048);
    int nested_drawn = 0;
    for (const nlohmann::json& e : report["at"][3]["effects"]) {
        if (e["inside"].is_null()) continue;
        ++nested_drawn;
        EXPECT_FALSE(e["inside"]["drawn"].empty()) << "a nested scene at " << e["inside"]["time"] << " draws nothing";
    }
    EXPECT_EQ(nested_drawn, 4);

    // The first two seconds at 10 frames a second, full size.
    ToolRun first = run(dir, kTool + " render " + quoted(doc) + " --out " + quoted(dir.file("first")) +
                             " --fps 10 --to 4096" + kPlugins);
    ASSERT_EQ(first.exit_code, 0) << first.err;
    EXPECT_EQ(count_files(dir.file("first")), 20u) << first.err;
    // Every section, a frame a second, small: the 3D scenes, the nested scene and the
    // info overlay start late.
    ToolRun whole = run(dir, kTool + " render " + quoted(doc) + " --out " + quoted(dir.file("whole")) +
                             " --fps 1 --size 160x120" + kPlugins);
    ASSERT_EQ(whole.exit_code, 0) << whole.err;
    EXPECT_EQ(count_files(dir.file("whole")), 64u) << whole.err;
    // The last four seconds fade to black: at 63 s three quarters of the way.
    const double before_fade = mean_brightness(dir.file("whole/frame_00059.png"));
    const double fading = mean_brightness(dir.file("whole/frame_00063.png"));
    ASSERT_GT(before_fade, 0.0);
    EXPECT_LT(fading, before_fade * 0.4) << before_fade << " at 59 s, " << fading << " at 63 s";

    // Its first seconds as a video, with the demo's music found beside the document.
    fs::copy_file(fs::path(VK_SAMPLE_DESCRIPTION).parent_path() / "music" / "halcyrne.ogg", dir.file("halcyrne.ogg"));
    ToolRun video = run(dir, kTool + " render " + quoted(doc) + " --video " + quoted(dir.file("first.mp4")) +
                                 " --fps 10 --to 6144 --size 320x240" + kPlugins);
    ASSERT_EQ(video.exit_code, 0) << video.err;
    const std::string probe = " -of default=nw=1 " + quoted(dir.file("first.mp4"));
    EXPECT_EQ(run(dir, "ffprobe -v error -select_streams v:0 -count_frames -show_entries "
                       "stream=width,height,nb_read_frames" + probe).out,
              "width=320\nheight=240\nnb_read_frames=30\n");
    EXPECT_EQ(run(dir, "ffprobe -v error -select_streams a -show_entries stream=codec_name" + probe).out,
              "codec_name=aac\n");

    // decompile and build again give the same document, byte for byte.
    ToolRun back = run(dir, kTool + " decompile " + quoted(doc) + " -o " + quoted(dir.file("d/demo.json")) + kPlugins);
    ASSERT_EQ(back.exit_code, 0) << back.err;
    ToolRun again = run(dir, kTool + " build " + quoted(dir.file("d/demo.json")) + " -o " + quoted(dir.file("again.dmo")) +
                             kPlugins);
    ASSERT_EQ(again.exit_code, 0) << again.err;
    EXPECT_TRUE(testing_helpers::read_file(dir.file("again.dmo")) == testing_helpers::read_file(doc));
}

}  // namespace
