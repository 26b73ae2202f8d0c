#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "helpers/ShaderChunks.h"
#include "helpers/TempDir.h"
#include "tools/preview/PreviewProcess.h"

using testing_helpers::TempDir;
using json = nlohmann::json;
namespace fs = std::filesystem;

namespace {

using preview_test::command_output;
using preview_test::kPatienceSeconds;
using preview_test::PreviewProcess;

// The display tests drive the preview's window with xdotool. Without a display they
// cannot run; without xdotool they fail, so that a machine lacking it is noticed
// instead of passing them unseen.
bool have_xdotool() { return !command_output("command -v xdotool").empty(); }

// Saves the way editors do: a new file renamed over the old one.
void save(const std::string& path, const std::string& text) {
    const std::string temp = path + ".new";
    std::ofstream(temp, std::ios::binary | std::ios::trunc) << text;
    fs::rename(temp, path);
}

// A 64 x 48 scene of one background colour, eight seconds long, with two markers.
std::string description(const std::string& background, const std::string& music = "") {
    std::string text = R"({
  "format_version": 1,
  "scene": {
    "length": 16384, "width": 64, "height": 48, "tempo": 120, "beat_division": 4,
    "background": )" + background + R"(,
    "markers": [{"time": 4096, "name": "two"}, {"time": 12288, "name": "six"}]
  })";
    if (!music.empty()) text += ",\n  \"music\": \"" + music + "\"";
    return text + "\n}\n";
}


constexpr long kRed = 0xFF0000, kBlue = 0x0000FF, kGreen = 0x00FF00;

}  // namespace

// The whole round of work on a demo: a saved change shows at the same demo time, a
// mistake shows its line over the picture while the last good version stays, and the
// next good save takes the mistake away.
TEST(Preview, SavesReloadAtTheSameTimeAndMistakesKeepTheLastGoodVersion) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs a display";
    if (!have_xdotool()) GTEST_FAIL() << "xdotool is not installed";
    TempDir dir;
    const std::string source = dir.file("demo.json");
    save(source, description("[1.0, 0.0, 0.0, 1.0]"));
    PreviewProcess preview(dir, {source, "--status", "--from", "1s"});
    const json started = preview.next("started");
    ASSERT_FALSE(started.is_null()) << preview.err();
    EXPECT_EQ(started["format_version"], 1);
    EXPECT_GE(started["time"].get<int>(), 2048) << "--from 1s is 2048 ticks at tempo 120";
    EXPECT_LT(started["time"].get<int>(), 2048 + 2048);
    ASSERT_TRUE(preview.shows(32, 24, kRed));

    // Paused, the demo time stands still, so "the same time" is exact.
    preview.keys("space");
    const json paused = preview.next("pause");
    ASSERT_TRUE(paused.value("paused", false));
    save(source, description("[0.0, 0.0, 1.0, 1.0]"));
    const json reloaded = preview.next("reloaded");
    ASSERT_FALSE(reloaded.is_null()) << preview.err();
    EXPECT_EQ(reloaded["time"], paused["time"]);
    EXPECT_FALSE(reloaded["music_reopened"].get<bool>());
    for (const char* key : {"build_ms", "swap_ms", "change_to_frame_ms"}) EXPECT_GE(reloaded[key].get<double>(), 0.0) << key;
    EXPECT_TRUE(preview.shows(32, 24, kBlue));

    // "background" is the fifth line of the description.
    save(source, description("\"blue\""));
    const json error = preview.next("error");
    ASSERT_FALSE(error.is_null());
    EXPECT_EQ(error["file"], source);
    EXPECT_EQ(error["line"], 5);
    EXPECT_EQ(error["path"], "scene.background");
    const std::string line = error["message"];
    EXPECT_EQ(line.rfind(source + ":5: scene.background: ", 0), 0u) << line;
    EXPECT_EQ(preview.pixel(32, 24), kBlue) << "the last good version plays on";
    // The line shows over the bottom of the picture.
    bool shown = false;
    for (int i = 0; i < 200 && !shown; ++i) {
        shown = preview.differing(34, 48, 64, kBlue) > 0;
        if (!shown) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_TRUE(shown) << "no error line over the picture";

    save(source, description("[0.0, 1.0, 0.0, 1.0]"));
    ASSERT_FALSE(preview.next("reloaded").is_null());
    EXPECT_TRUE(preview.shows(32, 24, kGreen));
    EXPECT_TRUE(preview.shows(32, 44, kGreen));
    EXPECT_EQ(preview.differing(34, 48, 64, kGreen), 0) << "the error line is gone with the mistake";

    // Tab: the status line over the top of the picture.
    EXPECT_EQ(preview.differing(0, 14, 64, kGreen), 0);
    preview.keys("Tab");
    shown = false;
    for (int i = 0; i < 200 && !shown; ++i) {
        shown = preview.differing(0, 14, 64, kGreen) > 0;
        if (!shown) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_TRUE(shown) << "no status line";

    EXPECT_EQ(preview.quit(), 0);
    EXPECT_NE(preview.err().find(line), std::string::npos) << "the mistake goes to stderr too";
    EXPECT_FALSE(preview.next("quit").is_null());
}

// A 2 x 2 uncompressed TGA of one colour.
std::string tga(uint8_t red, uint8_t green, uint8_t blue) {
    std::string bytes(18, '\0');
    bytes[2] = 2;  // true colour
    bytes[12] = bytes[14] = 2;
    bytes[16] = 24;
    for (int i = 0; i < 4; ++i) bytes += {char(blue), char(green), char(red)};
    return bytes;
}

// A reload decodes only the pictures whose files changed: the others come decoded
// from the version before, for the build and for the load alike.
TEST(Preview, ReloadsDecodeOnlyChangedPictures) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs a display";
    if (!have_xdotool()) GTEST_FAIL() << "xdotool is not installed";
    TempDir dir;
    save(dir.file("a.tga"), tga(255, 0, 0));
    save(dir.file("b.tga"), tga(0, 255, 0));
    auto with_pictures = [](const std::string& background) {
        std::string text = description(background);
        const std::string files = R"(
  "files": [{"item": {"class_name": "Image", "file": "a.tga"}},
            {"item": {"class_name": "Image", "file": "b.tga"}}],)";
        return text.insert(text.find('{') + 1, files);
    };
    const std::string source = dir.file("demo.json");
    save(source, with_pictures("[1.0, 0.0, 0.0, 1.0]"));
    PreviewProcess preview(dir, {source, "--status"});
    ASSERT_FALSE(preview.next("started").is_null()) << preview.err();

    // Each picture is asked for twice per version: by the build and by the load.
    save(dir.file("b.tga"), tga(0, 0, 255));
    json reloaded = preview.next("reloaded");
    ASSERT_FALSE(reloaded.is_null()) << preview.err();
    EXPECT_EQ(reloaded["decoded"], 1);
    EXPECT_EQ(reloaded["from_cache"], 3);

    save(source, with_pictures("[0.0, 0.0, 1.0, 1.0]"));
    reloaded = preview.next("reloaded");
    ASSERT_FALSE(reloaded.is_null()) << preview.err();
    EXPECT_EQ(reloaded["decoded"], 0);
    EXPECT_EQ(reloaded["from_cache"], 4);
    EXPECT_TRUE(preview.shows(32, 24, kBlue));
    EXPECT_EQ(preview.quit(), 0);
}

// Every key that moves the time, paused (where each move is exact) and playing (where
// the music's own decoder position must follow the picture).
TEST(Preview, KeysMoveTheDemoTimeAndTheMusicFollows) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs a display";
    if (!have_xdotool()) GTEST_FAIL() << "xdotool is not installed";
    TempDir dir;
    fs::copy_file(std::string(VK_TEST_DATA) + "/chime.ogg", dir.file("chime.ogg"));  // four seconds
    const std::string source = dir.file("demo.json");
    save(source, description("[0.2, 0.2, 0.2, 1.0]", "chime.ogg"));
    PreviewProcess preview(dir, {source, "--status", "--from", "0:01"});
    const json started = preview.next("started");
    ASSERT_FALSE(started.is_null()) << preview.err();
    ASSERT_TRUE(started["music"].is_string()) << "the music beside the description plays";

    preview.keys("space");
    const json paused = preview.next("pause");
    ASSERT_TRUE(paused.value("paused", false));
    EXPECT_TRUE(paused["music_ms"].is_null()) << "the music pauses with the picture";
    int t = paused["time"];

    struct Step {
        const char* key;
        const char* by;
        std::function<int(int)> expected;
    };
    const Step steps[] = {
        {"Right", "Right", [](int now) { return now + 2048; }},
        {"shift+Right", "Shift+Right", [](int now) { return now + 1024; }},  // a beat: 256 x beat division
        {"shift+Left", "Shift+Left", [](int now) { return now - 1024; }},
        {"Next", "PageDown", [](int) { return 12288; }},
        {"Prior", "PageUp", [](int) { return 4096; }},
        {"Left", "Left", [](int now) { return now - 2048; }},
        {"Home", "Home", [](int) { return 0; }},
    };
    for (const Step& s : steps) {
        preview.keys(s.key);
        const json seek = preview.next("seek");
        ASSERT_FALSE(seek.is_null()) << s.key;
        EXPECT_EQ(seek["by"], s.by);
        EXPECT_NEAR(seek["time"].get<int>(), s.expected(t), 1) << s.key;
        t = seek["time"];
    }

    preview.keys("space");
    const json resumed = preview.next("pause");
    ASSERT_FALSE(resumed.value("paused", true));
    preview.keys("Right");
    const json seek = preview.next("seek");
    const double at = seek["time_ms"];
    EXPECT_GE(at, 1000.0);
    EXPECT_LT(at, 3000.0);
    ASSERT_TRUE(seek["music_ms"].is_number()) << "the music plays on after the seek";
    // The decoder runs ahead of what is heard by the output's queue, never behind.
    EXPECT_GE(seek["music_ms"].get<double>(), at - 50.0);
    EXPECT_LT(seek["music_ms"].get<double>(), at + 600.0);

    // A loop from here to half a second on: the time and the music go back to its
    // start each time the end is reached.
    preview.keys("bracketleft");
    const json start = preview.next("loop");
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    preview.keys("bracketright l");
    preview.next("loop");
    const json on = preview.next("loop");
    ASSERT_TRUE(on["on"].get<bool>());
    ASSERT_LT(on["start"].get<int>(), on["end"].get<int>());
    EXPECT_EQ(on["start"], start["start"]);
    const json back = preview.next("seek");
    ASSERT_FALSE(back.is_null());
    EXPECT_EQ(back["by"], "loop");
    EXPECT_GE(back["time"].get<int>(), on["start"].get<int>());
    EXPECT_LT(back["time"].get<int>(), on["end"].get<int>());
    ASSERT_TRUE(back["music_ms"].is_number());
    EXPECT_LT(back["music_ms"].get<double>(), back["time_ms"].get<double>() + 600.0);
    preview.keys("l");
    EXPECT_FALSE(preview.next("loop")["on"].get<bool>());

    // The end holds the last frame instead of quitting; Home plays on.
    preview.keys("Next Next Right Right Right");
    const json end = preview.next("end");
    ASSERT_FALSE(end.is_null());
    EXPECT_EQ(end["time"], 16383);
    preview.keys("Home");
    json home;
    do home = preview.next("seek");
    while (!home.is_null() && home["by"] != "Home");
    ASSERT_FALSE(home.is_null());
    EXPECT_LT(home["time"].get<int>(), 1024) << "Home plays on from the start";
    EXPECT_EQ(preview.quit(), 0);
}

TEST(Preview, CommandLineMistakesAreUsageErrors) {
    TempDir dir;
    const std::string source = dir.file("demo.json");
    save(source, description("[0.0, 0.0, 0.0, 1.0]"));
    struct Case {
        std::string args;
        int code;
        const char* says;
    };
    const Case cases[] = {
        {"", 2, "which description or document?"},
        {"'" + source + "' --bogus", 2, "unknown option \"--bogus\""},
        {"'" + source + "' --from 1:75", 2, "--from 1:75"},
        {"'" + source + "' --windowed --fullscreen", 2, "do not go together"},
        {"'" + source + "' --size 0x10", 2, "--size"},
        {"'" + source + "' --plugins '" + dir.file("none") + "'", 2, "not a folder"},
        {"'" + dir.file("missing.json") + "'", 1, "cannot read the file"},
    };
    for (const Case& c : cases) {
        const std::string err = dir.file("err.txt");
        const int status = std::system((std::string("'") + VELKARAM_TOOL + "' preview " + c.args + " >/dev/null 2>'" + err + "'").c_str());
        EXPECT_EQ(WEXITSTATUS(status), c.code) << c.args;
        const std::string text = testing_helpers::read_file(err);
        EXPECT_NE(text.find(c.says), std::string::npos) << c.args << ": " << text;
        if (c.code == 2) {
            EXPECT_NE(text.find("velkaram preview --help"), std::string::npos) << text;
        }
    }
    const std::string help = command_output(std::string("'") + VELKARAM_TOOL + "' preview --help");
    for (const char* key : {"Space", "Page Up", "Shift+Left", "Tab", "--status", "--from T"})
        EXPECT_NE(help.find(key), std::string::npos) << key;
}

// The music is always the newest version's: a first version without music, then one
// file, then another of another length (the preview opens each, never the first
// version's again); moved away it leaves a note, and moved back it plays again, with
// no save of the description.
TEST(Preview, MusicFollowsTheNewestVersionAndItsFile) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs a display";
    if (!have_xdotool()) GTEST_FAIL() << "xdotool is not installed";
    TempDir dir;
    fs::copy_file(std::string(VK_TEST_DATA) + "/chime.ogg", dir.file("chime.ogg"));  // four seconds
    fs::copy_file(std::string(VK_TEST_DATA) + "/blip.ogg", dir.file("blip.ogg"));    // 0.3 seconds
    const std::string source = dir.file("demo.json");
    save(source, description("[0.2, 0.2, 0.2, 1.0]"));
    PreviewProcess preview(dir, {source, "--status"});
    const json started = preview.next("started");
    ASSERT_FALSE(started.is_null()) << preview.err();
    EXPECT_TRUE(started["music"].is_null());

    // One second in, the chime still sounds and the blip is long over.
    auto music_one_second_in = [&]() -> json {
        preview.keys("Home Right");
        json seek;
        do seek = preview.next("seek");
        while (!seek.is_null() && seek["by"] != "Right");
        return seek.is_null() ? json() : seek["music_ms"];
    };
    struct Step {
        const char* music;
        std::function<void()> change;  // instead of a save, when set
        const char* plays;             // the file, or null for none
        bool sounds_at_one_second;
    };
    const Step steps[] = {
        {"chime.ogg", nullptr, "chime.ogg", true},
        {"blip.ogg", nullptr, "blip.ogg", false},
        {"chime.ogg", nullptr, "chime.ogg", true},
        {"chime.ogg", [&] { fs::rename(dir.file("chime.ogg"), dir.file("chime.away")); }, nullptr, false},
        {"chime.ogg", [&] { fs::rename(dir.file("chime.away"), dir.file("chime.ogg")); }, "chime.ogg", true},
    };
    for (const Step& s : steps) {
        if (s.change)
            s.change();
        else
            save(source, description("[0.2, 0.2, 0.2, 1.0]", s.music));
        const json reloaded = preview.next("reloaded");
        ASSERT_FALSE(reloaded.is_null()) << s.music << "\n" << preview.err();
        EXPECT_TRUE(reloaded["music_reopened"].get<bool>()) << s.music;
        if (s.plays) {
            EXPECT_EQ(reloaded["music"], dir.file(s.plays)) << s.music;
            EXPECT_FALSE(reloaded.contains("music_note")) << s.music;
        } else {
            EXPECT_TRUE(reloaded["music"].is_null()) << s.music;
            const std::string note = reloaded.value("music_note", "");
            EXPECT_NE(note.find("\"chime.ogg\""), std::string::npos) << note;
            // The note shows over the picture.
            bool shown = false;
            for (int i = 0; i < 200 && !shown; ++i) {
                shown = preview.differing(40, 48, 64, 0x333333) > 0;
                if (!shown) std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
            EXPECT_TRUE(shown) << "no note over the picture";
        }
        const json music_ms = music_one_second_in();
        EXPECT_EQ(music_ms.is_number(), s.sounds_at_one_second) << s.music << ": " << music_ms;
    }
    EXPECT_EQ(preview.quit(), 0);
    EXPECT_NE(preview.err().find("velkaram preview: the music file \"chime.ogg\""), std::string::npos) << preview.err();
    EXPECT_EQ(preview.err().find("halcyrne:"), std::string::npos) << preview.err();
}

// A description that names a picture not there yet fails, and builds as soon as the
// picture comes, in a folder that did not exist either; a quit while a build is on
// its way ends cleanly.
TEST(Preview, AFileNamedByAFailedBuildIsWatched) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs a display";
    if (!have_xdotool()) GTEST_FAIL() << "xdotool is not installed";
    TempDir dir;
    const std::string source = dir.file("demo.json");
    save(source, description("[1.0, 0.0, 0.0, 1.0]"));
    PreviewProcess preview(dir, {source, "--status"});
    ASSERT_FALSE(preview.next("started").is_null()) << preview.err();
    std::string text = description("[0.0, 0.0, 1.0, 1.0]");
    text.insert(text.find('{') + 1, R"(
  "files": [{"item": {"class_name": "Image", "file": "pics/late.tga"}}],)");
    save(source, text);
    ASSERT_FALSE(preview.next("error").is_null()) << preview.err();
    fs::create_directories(dir.file("pics"));
    save(dir.file("pics/late.tga"), tga(0, 255, 0));
    ASSERT_FALSE(preview.next("reloaded").is_null()) << preview.err();
    EXPECT_TRUE(preview.shows(32, 24, kBlue));
    save(source, description("[0.0, 1.0, 0.0, 1.0]"));
    EXPECT_EQ(preview.quit(), 0);
    EXPECT_FALSE(preview.next("quit").is_null());
}

// The mistake's line at a width of 640 pixels: wrapped, over a dark band as high as
// its lines, not cut off at the window's edge.
TEST(Preview, AMistakeIsWrappedOverADarkBand) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs a display";
    if (!have_xdotool()) GTEST_FAIL() << "xdotool is not installed";
    TempDir dir;
    const std::string source = dir.file("a-description-with-a-name-long-enough-that-its-mistakes-run-past-the-edge.json");
    auto wide = [](const std::string& background) {
        std::string text = description(background);
        const size_t at = text.find("\"width\": 64, \"height\": 48");
        return text.replace(at, std::strlen("\"width\": 64, \"height\": 48"), "\"width\": 640, \"height\": 96");
    };
    save(source, wide("[0.0, 1.0, 0.0, 1.0]"));
    PreviewProcess preview(dir, {source, "--status"});
    ASSERT_FALSE(preview.next("started").is_null()) << preview.err();
    ASSERT_TRUE(preview.shows(320, 48, kGreen));
    EXPECT_EQ(preview.differing(60, 96, 640, kGreen), 0);
    save(source, wide("\"green\""));
    const json error = preview.next("error");
    ASSERT_FALSE(error.is_null());
    ASSERT_GT(error["message"].get<std::string>().size(), 100u);
    // Two lines and more: the band reaches above one line's height, right to the edge.
    bool band = false;
    for (int i = 0; i < 200 && !band; ++i) {
        band = preview.pixel(636, 96 - 4) != kGreen && preview.pixel(636, 96 - 28) != kGreen;
        if (!band) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_TRUE(band) << "no band under the wrapped lines";
    EXPECT_EQ(preview.pixel(320, 10), kGreen) << "the picture above the band shows";
    EXPECT_EQ(preview.quit(), 0);
}

// A source that never builds: the reason as an error line, then quit, and exit code 1.
TEST(Preview, ASourceThatNeverBuildsSaysWhyOnTheStatusLines) {
    TempDir dir;
    const std::string source = dir.file("demo.json");
    save(source, description("\"blue\""));
    const std::string out = dir.file("out.txt");
    const int status = std::system((std::string("SDL_AUDIODRIVER=dummy '") + VELKARAM_TOOL + "' preview '" + source +
                                    "' --status >'" + out + "' 2>/dev/null")
                                       .c_str());
    EXPECT_EQ(WEXITSTATUS(status), 1);
    std::vector<json> lines;
    std::istringstream text(testing_helpers::read_file(out));
    for (std::string line; std::getline(text, line);) lines.push_back(json::parse(line, nullptr, false));
    ASSERT_EQ(lines.size(), 2u) << testing_helpers::read_file(out);
    EXPECT_EQ(lines[0]["event"], "error");
    EXPECT_EQ(lines[0]["line"], 5);
    EXPECT_EQ(lines[0]["path"], "scene.background");
    EXPECT_EQ(lines[1]["event"], "quit");
}

// A damaged document names what is wrong with its bytes, as `velkaram chunks` would,
// instead of a bare result code.
TEST(Preview, ADamagedDocumentSaysWhereItIsDamaged) {
    TempDir dir;
    const std::string source = dir.file("demo.json");
    save(source, description("[0.1, 0.2, 0.3, 1.0]"));
    const std::string doc = dir.file("demo.dmo");
    ASSERT_EQ(std::system((std::string("'") + VELKARAM_TOOL + "' build '" + source + "' -o '" + doc + "' 2>/dev/null").c_str()),
              0);
    std::string bytes = testing_helpers::read_file(doc);
    ASSERT_GT(bytes.size(), 60u);
    save(doc, bytes.substr(0, 60));
    const std::string out = dir.file("out.txt");
    const int status = std::system((std::string("SDL_AUDIODRIVER=dummy '") + VELKARAM_TOOL + "' preview '" + doc +
                                    "' --status >'" + out + "' 2>/dev/null")
                                       .c_str());
    EXPECT_EQ(WEXITSTATUS(status), 1);
    std::istringstream text(testing_helpers::read_file(out));
    std::string first;
    std::getline(text, first);
    const json line = json::parse(first, nullptr, false);
    EXPECT_EQ(line["event"], "error") << first;
    EXPECT_NE(line.value("message", std::string()).find("past the end"), std::string::npos) << first;
}

// A save that breaks a file a shader includes shows the mistake at that file's line,
// and the last good program keeps drawing; the fix draws anew.
TEST(Preview, AShaderMistakeShowsItsIncludedLineAndTheLastGoodProgramDraws) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs a display";
    if (!have_xdotool()) GTEST_FAIL() << "xdotool is not installed";
    TempDir dir;
    fs::create_directories(dir.file("fx"));
    const std::string lib = dir.file("fx/colour.glsl");
    save(lib, "vec3 colour() { return vec3(1.0, 0.0, 0.0); }\n");
    save(dir.file("fx/main.frag"),
         "#include \"colour.glsl\"\nvoid mainImage(out vec4 c, in vec2 p) { c = vec4(colour(), 1.0); }\n");
    std::string text = description("[0.0, 0.0, 1.0, 1.0]");
    text.insert(text.find('{') + 1, R"(
  "files": [{"item": {"class_name": "GLSL shader", "file": "fx/main.frag"}}],)");
    text.insert(text.rfind('}', text.rfind('}') - 1), R"(, "layers": [{"segment": {"keys": [0, 16384]},
    "effects": [{"class_name": "Shader", "segment": {"keys": [0, 16384]},
      "groups": [{"name": "Attributes", "params": [{"name": "Shader", "static_value": {"file": 0}}]}]}]}])");
    const std::string source = dir.file("demo.json");
    save(source, text);
    PreviewProcess preview(dir, {source, "--status", "--plugins", VK_SAMPLE_PLUGINS});
    ASSERT_FALSE(preview.next("started").is_null()) << preview.err();
    ASSERT_TRUE(preview.shows(32, 24, kRed)) << preview.err();

    save(lib, "// colours\nvec3 colour() { return vec3(0.0, 1.0, no_such_thing); }\n");
    const json error = preview.next("error");
    ASSERT_FALSE(error.is_null()) << preview.err();
    EXPECT_EQ(error["file"], lib);
    EXPECT_EQ(error["line"], 2);
    const std::string line = error["message"];
    EXPECT_EQ(line.rfind(lib + ":2: 'no_such_thing' : undeclared identifier", 0), 0u) << line;
    EXPECT_EQ(preview.pixel(32, 24), kRed) << "the last good program draws on";
    bool shown = false;
    for (int i = 0; i < 200 && !shown; ++i) {
        shown = preview.differing(34, 48, 64, kRed) > 0;
        if (!shown) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_TRUE(shown) << "no error line over the picture";

    save(lib, "vec3 colour() { return vec3(0.0, 1.0, 0.0); }\n");
    ASSERT_FALSE(preview.next("reloaded").is_null()) << preview.err();
    EXPECT_TRUE(preview.shows(32, 24, kGreen));
    EXPECT_EQ(preview.quit(), 0);
}

// A version whose shader the OpenGL in use refuses (given as chunks, past build's
// validator) throws from its draw: the preview shows the player's reason over the
// picture, on stderr and as an error line, plays on, and the next good save draws.
TEST(Preview, AShaderTheDriverRefusesIsShownAndTheNextSaveDraws) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs a display";
    if (!have_xdotool()) GTEST_FAIL() << "xdotool is not installed";
    TempDir dir;
    fs::create_directories(dir.file("fx"));
    auto with_shader = [](const std::string& item) {
        // Wide enough that the two lines of the reason leave the top of the picture
        // uncovered (a 64-pixel window wraps them over all of it).
        std::string text = description("[0.0, 0.0, 1.0, 1.0]");
        const std::string small = "\"width\": 64, \"height\": 48";
        text.replace(text.find(small), small.size(), "\"width\": 320, \"height\": 240");
        text.insert(text.find('{') + 1, "\n  \"files\": [" + item + "],");
        return text.insert(text.rfind('}', text.rfind('}') - 1), R"(, "layers": [{"segment": {"keys": [0, 16384]},
    "effects": [{"class_name": "Shader", "segment": {"keys": [0, 16384]}, "groups": [{"name": "Attributes",
      "params": [{"name": "Size", "static_value": [32, 240]}, {"name": "Shader", "static_value": {"file": 0}}]},
      {"name": "Transform", "params": [{"name": "Position", "static_value": [32, 120]}]}]}]}])");
    };
    const std::string good = R"({"item": {"class_name": "GLSL shader", "file": "fx/main.frag"}})";
    save(dir.file("fx/main.frag"), "void mainImage(out vec4 c, in vec2 p) { c = vec4(1.0, 0.0, 0.0, 1.0); }\n");
    const std::string source = dir.file("demo.json");
    save(source, with_shader(good));
    PreviewProcess preview(dir, {source, "--status", "--plugins", VK_SAMPLE_PLUGINS});
    ASSERT_FALSE(preview.next("started").is_null()) << preview.err();
    ASSERT_TRUE(preview.shows(32, 24, kRed)) << preview.err();

    save(source, with_shader(testing_helpers::shader_item_from_chunks(
                     "fx/bad.frag", "void mainImage(out vec4 c, in vec2 p) {\n    c = vec4(nope);\n}\n")));
    // Said while its first frame is drawn, so before that frame's "reloaded".
    const json error = preview.next("error");
    ASSERT_FALSE(error.is_null()) << "the preview ended: " << preview.err();
    ASSERT_FALSE(preview.next("reloaded").is_null()) << preview.err();
    EXPECT_TRUE(error.value("draw", false));
    const std::string line = error["message"];
    EXPECT_NE(line.find("The shader does not compile here:\nfx/bad.frag:2: "), std::string::npos) << line;
    // The rest of the version draws (the background beside the shader's rectangle),
    // with the reason over the bottom of the picture.
    EXPECT_TRUE(preview.shows(4, 12, kBlue)) << preview.err();
    bool shown = false;
    for (int i = 0; i < 200 && !shown; ++i) {
        shown = preview.differing(224, 232, 64, kBlue) > 0;
        if (!shown) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_TRUE(shown) << "no error line over the picture";
    EXPECT_NE(preview.err().find(line), std::string::npos) << "the reason goes to stderr too";

    save(dir.file("fx/main.frag"), "void mainImage(out vec4 c, in vec2 p) { c = vec4(0.0, 1.0, 0.0, 1.0); }\n");
    save(source, with_shader(good));
    ASSERT_FALSE(preview.next("reloaded").is_null()) << preview.err();
    EXPECT_TRUE(preview.shows(32, 24, kGreen));
    EXPECT_TRUE(preview.shows(4, 236, kBlue)) << "the error line is gone with the mistake";
    EXPECT_EQ(preview.quit(), 0);
}
