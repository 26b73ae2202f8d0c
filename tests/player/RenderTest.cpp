#include <gtest/gtest.h>
#include <png.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "PlayerFixtures.h"
#include "ProgramRun.h"
#include "helpers/TempDir.h"
#include "model/ParameterC.h"
#include "player/BuiltinClasses.h"
#include "player/FrameRecorder.h"

// The fixed-step render of the tool and the player, and the player's start-up path, run
// as programs in a folder that holds a document and a "plugins" folder with the example
// plugin.

using namespace fixtures;
using program_run::ProgramRun;
using program_run::run_in;
using testing_helpers::TempDir;
namespace fs = std::filesystem;

namespace {

const std::string kTool = std::string("'") + VELKARAM_TOOL + "'";
const std::string kPlayer = std::string("'") + HALCYRNE_EXE + "'";

struct Picture {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;
    std::array<int, 3> at(int x, int y) const {
        const uint8_t* p = &rgb[(size_t(y) * size_t(width) + size_t(x)) * 3];
        return {p[0], p[1], p[2]};
    }
    // Whether a pixel of the colour lies within `radius` of (x, y) (rows top-down).
    bool colour_near(int x, int y, int radius, int r, int g, int b) const {
        for (int dy = -radius; dy <= radius; ++dy)
            for (int dx = -radius; dx <= radius; ++dx) {
                std::array<int, 3> p = at(x + dx, y + dy);
                if (std::abs(p[0] - r) <= 3 && std::abs(p[1] - g) <= 3 && std::abs(p[2] - b) <= 3) return true;
            }
        return false;
    }
};

bool read_png(const std::string& path, Picture& picture) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
    image.format = PNG_FORMAT_RGB;
    picture.width = int(image.width);
    picture.height = int(image.height);
    picture.rgb.resize(PNG_IMAGE_SIZE(image));
    return png_image_finish_read(&image, nullptr, picture.rgb.data(), 0, nullptr) != 0;
}

std::vector<std::string> files_in(const std::string& folder) {
    std::vector<std::string> names;
    if (fs::is_directory(folder))
        for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// A 160 x 120 demo on a dark blue background with a red crossed Box around the middle
// of its layout, and a second, green one that moves across from the left during the
// first second, so that frames differ in time.
std::string box_document(int32_t length, const std::string& music = "") {
    ClassFactoryC factory;
    player::register_builtin_classes(factory);
    factory.load_plugins(kExamplePlugins.c_str());
    std::vector<uint8_t> bytes = build_document(factory, [&](DocumentParts& d) {
        d.music = music;
        d.scene.set_size(160, 120);
        d.scene.set_length(length);
        d.scene.set_background(RgbaC(0, 0, 0.5f, 1));
        DemoLayerC* layer = add_layer(d.scene, 0, 0, length);
        add_box(factory, layer, Vec2C{80, 60}, Vec2C{40, 40}, RgbaC(1, 0, 0, 1), 0, length);
        DemoEffectC* mover = add_box(factory, layer, Vec2C{20, 100}, Vec2C{10, 10}, RgbaC(0, 1, 0, 1), 0, length);
        auto* position = static_cast<Vector2ParamC*>(mover->group_at(0)->param_at(0));
        position->add_flags(ParameterC::kAnimated);
        position->set_value(0, Vec2C{20, 100});
        position->set_value(2048, Vec2C{140, 100});
    });
    return std::string(bytes.begin(), bytes.end());
}

// A folder with demo.dmo and plugins/example.so.
std::string demo_folder(const TempDir& dir, int32_t length, const std::string& music = "") {
    const std::string folder = dir.file("demo");
    fs::create_directories(folder + "/plugins");
    fs::copy_file(kExamplePlugins + "/example.so", folder + "/plugins/example.so");
    std::ofstream(folder + "/demo.dmo", std::ios::binary) << box_document(length, music);
    return folder;
}

// What ffprobe says of a video: "key=value" lines of the first video stream (width,
// height, the frames it decoded) and the codec names of the audio streams.
struct Probe {
    std::string video, audio;
};
Probe probe(const TempDir& scratch, const std::string& file) {
    const std::string q = "'" + file + "'";
    Probe p;
    p.video = run_in(scratch, scratch.path(),
                     "ffprobe -v error -select_streams v:0 -count_frames -show_entries "
                     "stream=width,height,nb_read_frames -of default=nw=1 " + q).out;
    p.audio = run_in(scratch, scratch.path(),
                     "ffprobe -v error -select_streams a -show_entries stream=codec_name -of default=nw=1:nk=1 " + q).out;
    return p;
}

}  // namespace

// Two renders of the same document give the same files, byte for byte; the pictures
// show what the effects drew, top row first, and follow the document's time.
TEST(RenderCommand, RendersTheSameFramesTwiceAndTheyShowTheEffects) {
    TempDir dir;
    const std::string folder = demo_folder(dir, 4096);
    ProgramRun first = run_in(dir, folder, kTool + " render demo.dmo --out first --fps 4 --frames 3");
    ASSERT_EQ(first.exit_code, 0) << first.err;
    ProgramRun second = run_in(dir, folder, kTool + " render demo.dmo --out second --fps 4 --frames 3");
    ASSERT_EQ(second.exit_code, 0) << second.err;
    // Not a terminal: a plain line per frame.
    EXPECT_NE(first.err.find("velkaram render: frame 3 of 3 at 1024 ticks"), std::string::npos) << first.err;
    EXPECT_EQ(first.err.find('\r'), std::string::npos) << first.err;
    EXPECT_NE(first.err.find("velkaram render: wrote 3 frames to first\n"), std::string::npos) << first.err;

    const std::vector<std::string> names = {"frame_00000.png", "frame_00001.png", "frame_00002.png"};
    ASSERT_EQ(files_in(folder + "/first"), names);
    ASSERT_EQ(files_in(folder + "/second"), names);
    for (const std::string& n : names) {
        const std::string a = testing_helpers::read_file(folder + "/first/" + n);
        EXPECT_FALSE(a.empty());
        EXPECT_TRUE(a == testing_helpers::read_file(folder + "/second/" + n)) << n << " differs between renders";
    }
    EXPECT_NE(testing_helpers::read_file(folder + "/first/frame_00000.png"),
              testing_helpers::read_file(folder + "/first/frame_00002.png"))
        << "the green box moves";

    Picture p;
    ASSERT_TRUE(read_png(folder + "/first/frame_00001.png", p));
    ASSERT_EQ(p.width, 160);
    ASSERT_EQ(p.height, 120);
    EXPECT_TRUE(p.colour_near(80, 119 - 60, 1, 255, 0, 0)) << "the red cross in the middle";
    EXPECT_TRUE(p.colour_near(5, 5, 0, 0, 0, 128)) << "the background";
    // At 512 ticks the green box is a quarter of the way: x = 50, y = 100 (20 from the top).
    EXPECT_TRUE(p.colour_near(50, 119 - 100, 1, 0, 255, 0)) << "the green box";
    EXPECT_FALSE(p.colour_near(20, 119 - 100, 1, 0, 255, 0)) << "no longer at its start";
}

// --size opens the window at that size and fits the layout into it; --from and --to
// pick the frames' times.
TEST(RenderCommand, SizeAndTimeRange) {
    TempDir dir;
    const std::string folder = demo_folder(dir, 4096);
    ProgramRun r = run_in(dir, folder, kTool + " render demo.dmo --out big --fps 4 --from 1000 --to 1600 --size 320x240");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(files_in(folder + "/big"), (std::vector<std::string>{"frame_00000.png", "frame_00001.png"}));
    EXPECT_NE(r.err.find("at 1000 ticks"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("at 1512 ticks"), std::string::npos) << r.err;
    Picture p;
    ASSERT_TRUE(read_png(folder + "/big/frame_00000.png", p));
    EXPECT_EQ(p.width, 320);
    EXPECT_EQ(p.height, 240);
    EXPECT_TRUE(p.colour_near(160, 239 - 120, 2, 255, 0, 0)) << "the layout's middle is the window's";

    // The same range in seconds and m:ss (2048 ticks a second): 1000/2048 s rounds to
    // tick 1000.
    ProgramRun timed = run_in(dir, folder, kPlayer + " --render timed --fps 4 --from 0.48828125s --to 0:00.78125");
    ASSERT_EQ(timed.exit_code, 0) << timed.err;
    EXPECT_EQ(files_in(folder + "/timed"), (std::vector<std::string>{"frame_00000.png", "frame_00001.png"}));
    EXPECT_NE(timed.err.find("at 1512 ticks"), std::string::npos) << timed.err;
}

TEST(RenderCommand, UsageAndInputErrors) {
    TempDir dir;
    const std::string folder = demo_folder(dir, 4096);
    std::ofstream(folder + "/not-a-demo.dmo") << "hello";
    struct Case {
        const char* args;
        int exit_code;
        const char* says;
    } cases[] = {
        {"demo.dmo --out o", 2, "--fps"},
        {"demo.dmo --fps 4", 2, "--out"},
        {"--out o --fps 4", 2, "which document"},
        {"demo.dmo --out o --fps 0", 2, "--fps takes"},
        {"demo.dmo --out o --fps 4 --size 0x5", 2, "--size takes"},
        {"demo.dmo --out o --fps 4 --from 600 --to 500", 2, "--to must come after --from"},
        {"demo.dmo --out o --fps 4 --colour red", 2, "unknown option"},
        {"missing.dmo --out o --fps 4", 1, "cannot read \"missing.dmo\""},
        {"not-a-demo.dmo --out o --fps 4", 1, "File is in wrong format."},
        {"demo.dmo --out o --fps 4 --plugins nowhere", 2, "--plugins nowhere: not a folder"},
        {"demo.dmo --out o --fps 4 --plugins plugins/example.so", 2, "not a folder"},
        {"demo.dmo --out o --fps 4 --size 100000x100", 2, "is larger than this OpenGL implementation draws into (at most "},
        {"demo.dmo --out o --fps 4 --from 5000", 1, "no frame to render"},
        {"demo.dmo --out o --fps 4 --from intro", 1, "--from \"intro\" is not a marker of the document, which has none"},
        {"demo.dmo --out o --fps 4 --from 1s --to 0:00.5", 1, "--to must come after --from (0:00.5 is 1024 ticks, 1s is 2048 ticks)"},
        {"demo.dmo --out o --fps 4 --from -1s", 2, "--from takes a time of 0 or more"},
        {"demo.dmo --out o --fps 4 --to 1:2", 2, "--to: \"1:2\" is not a time"},
        {"demo.dmo --out demo.dmo --fps 4", 1, "cannot make the folder \"demo.dmo\""},
    };
    for (const Case& c : cases) {
        ProgramRun r = run_in(dir, folder, kTool + " render " + c.args);
        EXPECT_EQ(r.exit_code, c.exit_code) << c.args << "\n" << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << c.args << "\n" << r.err;
        if (c.exit_code == 2) {
            EXPECT_TRUE(r.err.ends_with("\nTry 'velkaram render --help' for its options.\n")) << c.args << "\n" << r.err;
        }
    }
    EXPECT_FALSE(fs::exists(folder + "/o/frame_00000.png"));
}

// A folder that holds the frames of another render is refused, naming them, and left
// as it was; --replace removes exactly those frames first, so the folder never holds
// a mixture of two renders.
TEST(RenderCommand, FramesOfAnotherRenderAreRefusedOrReplaced) {
    TempDir dir;
    const std::string folder = demo_folder(dir, 4096);
    ASSERT_EQ(run_in(dir, folder, kTool + " render demo.dmo --out o --fps 4 --frames 3").exit_code, 0);
    std::ofstream(folder + "/o/notes.txt") << "mine";
    std::ofstream(folder + "/o/frame_final.png") << "not one of the numbered frames";
    const std::string frame0 = testing_helpers::read_file(folder + "/o/frame_00000.png");

    ProgramRun refused = run_in(dir, folder, kTool + " render demo.dmo --out o --fps 8 --frames 1");
    EXPECT_EQ(refused.exit_code, 1);
    EXPECT_NE(refused.err.find("already holds 3 frame files of another render (frame_00000.png, frame_00001.png, "
                               "frame_00002.png)"),
              std::string::npos)
        << refused.err;
    EXPECT_EQ(files_in(folder + "/o"), (std::vector<std::string>{"frame_00000.png", "frame_00001.png",
                                                                  "frame_00002.png", "frame_final.png", "notes.txt"}));
    EXPECT_EQ(testing_helpers::read_file(folder + "/o/frame_00000.png"), frame0);

    ProgramRun replaced = run_in(dir, folder, kTool + " render demo.dmo --out o --fps 8 --frames 1 --replace");
    EXPECT_EQ(replaced.exit_code, 0) << replaced.err;
    EXPECT_NE(replaced.err.find("removed 3 frame_*.png files of an earlier render from o\n"), std::string::npos)
        << replaced.err;
    EXPECT_NE(replaced.err.find("wrote 1 frame to o\n"), std::string::npos) << replaced.err;
    EXPECT_EQ(files_in(folder + "/o"),
              (std::vector<std::string>{"frame_00000.png", "frame_final.png", "notes.txt"}));
}

// SIGINT (Ctrl-C) ends a render after the frame in progress: it says so, exits with
// 130, and every frame it wrote is a whole picture.
TEST(RenderCommand, AnInterruptedRenderSaysSoAndLeavesWholeFrames) {
    TempDir dir;
    const std::string folder = demo_folder(dir, 4096);
    const std::string err = dir.file("interrupted.txt");
    // 4096 ticks at 2048 frames a second: 4096 frames, far more than are written before
    // the signal comes. exec keeps the shell's process id for the tool.
    const std::string line = "cd '" + folder + "' && exec " + kTool +
                             " render demo.dmo --out o --fps 2048 --size 400x300 2>'" + err + "'";
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        execl("/bin/sh", "sh", "-c", line.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    for (int i = 0; i < 600 && !fs::exists(folder + "/o/frame_00003.png"); ++i) usleep(50000);
    kill(pid, SIGINT);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 130);

    const std::string said = testing_helpers::read_file(err);
    const std::vector<std::string> frames = files_in(folder + "/o");
    ASSERT_GE(frames.size(), 4u);
    ASSERT_LT(frames.size(), 4096u);
    EXPECT_NE(said.find("velkaram render: interrupted: " + std::to_string(frames.size()) + " frames of 4096 written to o"),
              std::string::npos)
        << said;
    EXPECT_EQ(said.find("wrote "), std::string::npos) << said;
    for (size_t i = 0; i < frames.size(); ++i) {
        EXPECT_EQ(frames[i], player::FrameRecorder::frame_file_name(int32_t(i)));
        Picture p;
        EXPECT_TRUE(read_png(folder + "/o/" + frames[i], p)) << frames[i] << " is not a whole picture";
        EXPECT_EQ(p.width, 400);
    }
}

// A frame that cannot be written ends the render after that frame, with the reason and
// exit code 1; the frames before it stay.
TEST(RenderCommand, AFrameThatCannotBeWrittenEndsTheRender) {
    TempDir dir;
    const std::string folder = demo_folder(dir, 4096);
    fs::create_directories(folder + "/o/frame_00001.png");  // a folder where the file should go
    ProgramRun r = run_in(dir, folder, kTool + " render demo.dmo --out o --fps 4 --frames 5");
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.err.find("cannot write \"o/frame_00001.png\""), std::string::npos) << r.err;
    EXPECT_EQ(files_in(folder + "/o"), (std::vector<std::string>{"frame_00000.png", "frame_00001.png"}));
    EXPECT_TRUE(fs::is_directory(folder + "/o/frame_00001.png"));
}

// A video of the first two seconds of a demo with music: the frames the options give, the
// document's size, the music as an audio stream, and nothing else left in the folder.
// Rendered again over it only with --replace; an odd size is padded to even, and a
// document whose music is not there makes a silent video and says so. The music is
// found as the player finds it, in the demo's folder (here the document's, rendered
// from elsewhere), and the video's mode follows the umask.
TEST(RenderVideo, FramesSizeAndMusic) {
    TempDir dir;
    const std::string folder = demo_folder(dir, 4096, "music/chime.ogg");
    fs::create_directories(folder + "/music");
    fs::copy_file(std::string(VK_TEST_DATA) + "/chime.ogg", folder + "/music/chime.ogg");
    ProgramRun r = run_in(dir, dir.path(), kTool + " render demo/demo.dmo --video v.mp4 --fps 10 --to 4096");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.err.find("velkaram render: frame 20 of 20 at 3891 ticks"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("velkaram render: wrote 20 frames (160x120, 10 fps, music \"" + folder +
                         "/music/chime.ogg\") to v.mp4"),
              std::string::npos)
        << r.err;
    Probe p = probe(dir, dir.file("v.mp4"));
    EXPECT_EQ(p.video, "width=160\nheight=120\nnb_read_frames=20\n");
    EXPECT_EQ(p.audio, "aac\n");
    const mode_t mask = ::umask(0);
    ::umask(mask);
    EXPECT_EQ(unsigned(fs::status(dir.file("v.mp4")).permissions() & fs::perms::all), unsigned(0666 & ~mask));
    for (const std::string& name : files_in(dir.path()))
        EXPECT_EQ(name.find(".partial"), std::string::npos) << name << " left behind";

    const auto before = fs::last_write_time(dir.file("v.mp4"));
    r = run_in(dir, dir.path(), kTool + " render demo/demo.dmo --video v.mp4 --frames 2");
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.err.find("\"v.mp4\" already exists; choose another name, or give --replace"), std::string::npos) << r.err;
    EXPECT_EQ(fs::last_write_time(dir.file("v.mp4")), before);

    fs::remove(folder + "/music/chime.ogg");
    r = run_in(dir, dir.path(), kTool + " render demo/demo.dmo --video v.mp4 --replace --frames 3 --size 161x121");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.err.find("velkaram render: note: the music file \"music/chime.ogg\" that the document names "
                         "is not there (looked for \"demo/music/chime.ogg\", \"demo/chime.ogg\", \"music/chime.ogg\", "
                         "\"chime.ogg\"); "
                         "the video is silent"),
              std::string::npos)
        << r.err;
    p = probe(dir, dir.file("v.mp4"));
    EXPECT_EQ(p.video, "width=162\nheight=122\nnb_read_frames=3\n");
    EXPECT_EQ(p.audio, "");
}

// Mistakes in the command, a missing ffmpeg, and a document that cannot load: a clear
// message, and no video file.
TEST(RenderVideo, RefusalsLeaveNoFile) {
    TempDir dir;
    const std::string folder = demo_folder(dir, 4096);
    fs::create_directories(folder + "/sub.mp4");
    std::ofstream(folder + "/broken.dmo") << "not a document";
    struct Case {
        std::string args;
        int exit_code;
        std::string message;
    } cases[] = {
        {"render demo.dmo --video v.mp4 --out o", 2, "--out and --video do not go together"},
        {"render demo.dmo --video v", 2, "the file needs an extension that names the container"},
        {"render demo.dmo --video sub.mp4", 1, "\"sub.mp4\" is a folder"},
        {"render demo.dmo --video no/such/v.mp4", 1, "the folder of \"no/such/v.mp4\" does not exist"},
        {"render broken.dmo --video v.mp4", 1, "cannot load \"broken.dmo\""},
    };
    for (const Case& c : cases) {
        ProgramRun r = run_in(dir, folder, kTool + " " + c.args);
        EXPECT_EQ(r.exit_code, c.exit_code) << c.args << "\n" << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.args << "\n" << r.err;
        EXPECT_FALSE(fs::exists(folder + "/v.mp4")) << c.args;
    }
    // No ffmpeg on PATH (the tool is named by its full path).
    ProgramRun r = run_in(dir, folder, "env PATH=/nonexistent " + kTool + " render demo.dmo --video v.mp4");
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.err.find("velkaram render: --video needs ffmpeg, and there is none on PATH; install it"), std::string::npos)
        << r.err;
    EXPECT_EQ(files_in(folder), (std::vector<std::string>{"broken.dmo", "demo.dmo", "plugins", "sub.mp4"}));
}

// Ctrl-C ends a video render after the frame in progress: exit 130, and the file is a
// whole, playable video of exactly the frames the message counts.
TEST(RenderVideo, AnInterruptedRenderLeavesAShorterVideo) {
    TempDir dir;
    const std::string folder = demo_folder(dir, 4096);
    const std::string err = dir.file("interrupted.txt");
    const std::string line =
        "cd '" + folder + "' && exec " + kTool + " render demo.dmo --video v.mp4 --fps 2048 2>'" + err + "'";
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        execl("/bin/sh", "sh", "-c", line.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    for (int i = 0; i < 600 && testing_helpers::read_file(err).find("frame 5 of") == std::string::npos; ++i)
        usleep(50000);
    kill(pid, SIGINT);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 130);

    const std::string said = testing_helpers::read_file(err);
    const std::string head = "velkaram render: interrupted: ";
    const size_t at = said.find(head);
    ASSERT_NE(at, std::string::npos) << said;
    const int frames = std::atoi(said.c_str() + at + head.size());
    EXPECT_GE(frames, 5);
    EXPECT_LT(frames, 4096);
    EXPECT_NE(said.find(" frames (160x120, 2048 fps, silent) of 4096 written to v.mp4, a complete video", at),
              std::string::npos)
        << said;
    EXPECT_EQ(probe(dir, folder + "/v.mp4").video, "width=160\nheight=120\nnb_read_frames=" + std::to_string(frames) + "\n");
    EXPECT_EQ(files_in(folder), (std::vector<std::string>{"demo.dmo", "plugins", "v.mp4"}));
}

// The player's start-up path with "demo.dmo" and "plugins" in the current directory:
// played in a window until the document's short length is reached, and rendered.
TEST(PlayerStartup, PlaysAndRendersTheDemoInTheCurrentDirectory) {
    TempDir dir;
    const std::string folder = demo_folder(dir, 205);  // a tenth of a second
    ProgramRun played = run_in(dir, folder, kPlayer + " --no-dialog --windowed --stats");
    EXPECT_EQ(played.exit_code, 0) << played.err;
    // --stats: how it played, and how swaps were paced (Xvfb's GL takes no interval).
    EXPECT_NE(played.err.find("halcyrne: how the demo played:\nframes drawn: "), std::string::npos) << played.err;
    EXPECT_NE(played.err.find("\nvertical sync: "), std::string::npos) << played.err;

    ProgramRun rendered = run_in(dir, folder, kPlayer + " --render frames --fps 20 --stats");
    EXPECT_EQ(rendered.exit_code, 0) << rendered.err;
    EXPECT_NE(rendered.err.find("halcyrne: frame 3 of 3 at 204 ticks"), std::string::npos) << rendered.err;
    EXPECT_NE(rendered.err.find("halcyrne: wrote 3 frames to frames\n"), std::string::npos) << rendered.err;
    // --stats with a render: the frames it drew, and what each took to draw and write.
    EXPECT_NE(rendered.err.find("halcyrne: how the render went (frame time: drawing and writing a picture):\n"
                                "frames drawn: 3\n"),
              std::string::npos)
        << rendered.err;

    ProgramRun too_big = run_in(dir, folder, kPlayer + " --render big --fps 20 --size 90000x10");
    EXPECT_EQ(too_big.exit_code, 2) << too_big.err;
    EXPECT_NE(too_big.err.find("is larger than this OpenGL implementation draws into (at most "), std::string::npos)
        << too_big.err;
    EXPECT_FALSE(fs::exists(folder + "/big"));
    // 205 ticks at 102.4 ticks a frame: frames at 0, 102 and 204.
    EXPECT_EQ(files_in(folder + "/frames").size(), 3u) << rendered.err;
    Picture p;
    ASSERT_TRUE(read_png(folder + "/frames/frame_00002.png", p));
    EXPECT_TRUE(p.colour_near(80, 119 - 60, 1, 255, 0, 0));
}

// Without "demo.dmo" the loader's box and then the start-up's own box appear (on
// stderr, without a display), and the player exits with -1.
TEST(PlayerStartup, AMissingDocumentIsReported) {
    TempDir dir;
    fs::create_directories(dir.file("empty/plugins"));
    ProgramRun r = run_in(dir, dir.file("empty"), "env -u DISPLAY -u WAYLAND_DISPLAY " + kPlayer + " --no-dialog --windowed");
    EXPECT_EQ(r.exit_code, 255);
    EXPECT_NE(r.err.find("Load Error: Cannot open file for input.\n"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("Load Error: Failed to load file \"demo.dmo\"\n"), std::string::npos) << r.err;
}

// A render runs unattended: with a display at hand, a missing or damaged document is
// still reported on stderr, not in boxes that wait for a click, and the exit is 255.
TEST(PlayerStartup, ARenderReportsABadDocumentOnStderr) {
    TempDir dir;
    struct Case {
        const char* name;
        const char* content;  // null: no demo.dmo at all
        const char* says;
    } cases[] = {
        {"missing", nullptr, "halcyrne: Load Error: Failed to load file \"demo.dmo\"\n"},
        {"damaged", "not a document", "halcyrne: Load Error: Failed to load file \"demo.dmo\"\n"},
    };
    for (const Case& c : cases) {
        const std::string folder = dir.file(c.name);
        fs::create_directories(folder + "/plugins");
        if (c.content) std::ofstream(folder + "/demo.dmo") << c.content;
        // The timeout only matters when a box waits: it turns a hang into a failure.
        ProgramRun r = run_in(dir, folder, "timeout 60 " + kPlayer + " --no-dialog --render frames --fps 10");
        EXPECT_EQ(r.exit_code, 255) << c.name << "\n" << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << c.name << "\n" << r.err;
        EXPECT_FALSE(fs::exists(folder + "/frames/frame_00000.png")) << c.name;
    }

    // A document cut short: beside the box, which gives no reason, a line says where
    // it is damaged, as `velkaram chunks` would.
    const std::string folder = dir.file("truncated");
    fs::create_directories(folder + "/plugins");
    fs::copy_file(kExamplePlugins + "/example.so", folder + "/plugins/example.so");
    const std::string document = box_document(205);
    std::ofstream(folder + "/demo.dmo", std::ios::binary) << document.substr(0, document.size() - 10);
    ProgramRun r = run_in(dir, folder, "timeout 60 " + kPlayer + " --no-dialog --render frames --fps 10");
    EXPECT_EQ(r.exit_code, 255) << r.err;
    EXPECT_NE(r.err.find("halcyrne: Load Error: Loading file failed.\n"), std::string::npos) << r.err;
    const size_t said = r.err.find("halcyrne: the document is damaged: the chunk at offset ");
    ASSERT_NE(said, std::string::npos) << r.err;
    EXPECT_NE(r.err.find(" runs 10 bytes past the end of the document\n", said), std::string::npos) << r.err;
}

// A machine without a sound device: the music system's box, and beside it a line that
// says how the demo plays there without sound.
TEST(PlayerStartup, WithoutASoundDeviceALineSaysHowToPlaySilently) {
    TempDir dir;
    const std::string folder = demo_folder(dir, 205);
    ProgramRun r = run_in(dir, folder, "env -u DISPLAY -u WAYLAND_DISPLAY SDL_AUDIODRIVER=no-such-driver " + kPlayer +
                                           " --no-dialog --windowed");
    EXPECT_NE(r.err.find("FMOD Error: Error initializing output device.\n"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("halcyrne: no sound output ("), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("SDL_AUDIODRIVER=dummy plays it without sound"), std::string::npos) << r.err;
}

// Played with a display, a box is a window that waits for a click, and its text is on
// stderr as well: a headless run (Xvfb) says why it waits. The player is stopped once
// the line is there.
TEST(PlayerStartup, PlayModeBoxesAreOnStderrToo) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs a display";
    TempDir dir;
    const std::string folder = dir.file("damaged");
    fs::create_directories(folder + "/plugins");
    std::ofstream(folder + "/demo.dmo") << "not a document";
    const std::string err = dir.file("stderr.txt");
    const std::string says = "halcyrne: Load Error: ";
    ProgramRun r = run_in(dir, folder,
                          "(" + kPlayer + " --no-dialog --windowed & p=$!; for i in $(seq 1 600); do grep -qF '" + says +
                              "' '" + err + "' && break; sleep 0.1; done; kill $p 2>/dev/null; wait $p; true)");
    EXPECT_NE(r.err.find(says), std::string::npos) << r.err;
}

namespace {

// A W x H picture, its upper half red and its lower half blue, as a PNG file.
void write_half_and_half(const std::string& path, int width, int height) {
    std::vector<uint8_t> rgb(size_t(width) * size_t(height) * 3, 0);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) rgb[(size_t(y) * size_t(width) + size_t(x)) * 3 + (y < height / 2 ? 0 : 2)] = 255;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = uint32_t(width);
    image.height = uint32_t(height);
    image.format = PNG_FORMAT_RGB;
    ASSERT_TRUE(png_image_write_to_file(&image, path.c_str(), 0, rgb.data(), 0, nullptr)) << path;
}

}  // namespace

// The picture plugin's "Picture": the picture upright at its own size around its
// position (y up: its top row above), turned counter-clockwise, scaled, faded, and
// blended by adding or multiplying. Three half-second parts, one frame each, over a
// mid-blue background (0, 0, 128).
TEST(PictureEffect, PlacesTurnsFadesAndBlendsThePicture) {
    TempDir dir;
    write_half_and_half(dir.file("halves.png"), 40, 20);
    const char* description = R"({
  "format_version": 1,
  "files": [{"item": {"class_name": "Image", "file": "halves.png"}}],
  "scene": {"length": 3072, "width": 160, "height": 120, "background": [0, 0, 0.5, 1], "layers": [
    {"segment": {"keys": [0, 1024]}, "effects": [
      {"class_name": "Picture", "segment": {"keys": [0, 1024]},
       "groups": [{"name": "Transform", "params": [{"name": "Position", "static_value": [80, 60]}]},
                  {"name": "Attributes", "params": [{"name": "Picture", "static_value": {"file": 0}}]}]}]},
    {"segment": {"keys": [1024, 2048]}, "effects": [
      {"class_name": "Picture", "segment": {"keys": [1024, 2048]},
       "groups": [{"name": "Transform", "params": [{"name": "Position", "static_value": [80, 60]},
                                                    {"name": "Scale", "static_value": [2, 2]},
                                                    {"name": "Rotation", "static_value": 90}]},
                  {"name": "Attributes", "params": [{"name": "Picture", "static_value": {"file": 0}},
                                                    {"name": "Size", "static_value": [20, 10]},
                                                    {"name": "Opacity", "static_value": 0.5}]}]}]},
    {"segment": {"keys": [2048, 3072]}, "effects": [
      {"class_name": "Picture", "segment": {"keys": [2048, 3072]},
       "groups": [{"name": "Transform", "params": [{"name": "Position", "static_value": [40, 60]}]},
                  {"name": "Attributes", "params": [{"name": "Picture", "static_value": {"file": 0}},
                                                    {"name": "Blending", "static_value": 1}]}]},
      {"class_name": "Picture", "segment": {"keys": [2048, 3072]},
       "groups": [{"name": "Transform", "params": [{"name": "Position", "static_value": [120, 60]}]},
                  {"name": "Attributes", "params": [{"name": "Picture", "static_value": {"file": 0}},
                                                    {"name": "Blending", "static_value": 2}]}]}]}
  ]}
})";
    std::ofstream(dir.file("picture.json")) << description;
    const std::string plugins = " --plugins '" + std::string(VK_PLUGIN_DIR) + "/picture'";
    ProgramRun build = run_in(dir, dir.path(), kTool + " build picture.json -o picture.dmo" + plugins);
    ASSERT_EQ(build.exit_code, 0) << build.err;
    ProgramRun render = run_in(dir, dir.path(), kTool + " render picture.dmo --out frames --fps 2" + plugins);
    ASSERT_EQ(render.exit_code, 0) << render.err;
    Picture frame[3];
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(read_png(dir.file("frames/" + player::FrameRecorder::frame_file_name(i)), frame[i])) << i;
    // Rows in the files run top-down: layout y is 119 - row.
    auto at = [](const Picture& p, int x, int y) { return p.at(x, 119 - y); };
    using RGB = std::array<int, 3>;
    auto near = [](RGB a, RGB b) {
        return std::abs(a[0] - b[0]) <= 4 && std::abs(a[1] - b[1]) <= 4 && std::abs(a[2] - b[2]) <= 4;
    };

    // Upright, 40 x 20 around (80, 60): red above, blue below, background around.
    EXPECT_TRUE(near(at(frame[0], 80, 65), RGB{255, 0, 0})) << "the top half above";
    EXPECT_TRUE(near(at(frame[0], 62, 55), RGB{0, 0, 255})) << "the bottom half below";
    EXPECT_TRUE(near(at(frame[0], 80, 73), RGB{0, 0, 128})) << "nothing above the box";
    EXPECT_TRUE(near(at(frame[0], 55, 60), RGB{0, 0, 128})) << "nothing left of the box";
    // A 20 x 10 box scaled to 40 x 20 and turned a quarter counter-clockwise: 20 wide,
    // 40 high, its top (red) on the left; half opaque over the background.
    EXPECT_TRUE(near(at(frame[1], 75, 75), RGB{128, 0, 64})) << "red, half faded, on the left";
    EXPECT_TRUE(near(at(frame[1], 85, 45), RGB{0, 0, 192})) << "blue, half faded, on the right";
    EXPECT_TRUE(near(at(frame[1], 95, 60), RGB{0, 0, 128})) << "the turned box is narrow";
    // Added: red over the background keeps its blue; multiplied: red over it is black
    // and blue over it stays.
    EXPECT_TRUE(near(at(frame[2], 40, 65), RGB{255, 0, 128})) << "added";
    EXPECT_TRUE(near(at(frame[2], 40, 55), RGB{0, 0, 255})) << "added, clamped";
    EXPECT_TRUE(near(at(frame[2], 120, 65), RGB{0, 0, 0})) << "multiplied";
    EXPECT_TRUE(near(at(frame[2], 120, 55), RGB{0, 0, 128})) << "multiplied by blue";
}
