#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "PlayerFixtures.h"
#include "ProgramRun.h"
#include "helpers/TempDir.h"
#include "model/ParameterC.h"
#include "player/BuiltinClasses.h"
#include "player/FrameRecorder.h"

// A render split into shards: the shards' frames, the segments of a video and their
// join, and the GNU parallel recipe that runs the shards as jobs on this machine.

using namespace fixtures;
using program_run::ProgramRun;
using program_run::run_in;
using testing_helpers::TempDir;
namespace fs = std::filesystem;

namespace {

const std::string kTool = std::string("'") + VELKARAM_TOOL + "'";

// A 160 x 120 demo of `length` ticks: a red box in the middle and a green one that
// crosses from the left during the first second, so that every frame differs from
// its neighbours and a frame out of place shows. Its music is chime.ogg.
std::string moving_box_document(int32_t length) {
    ClassFactoryC factory;
    player::register_builtin_classes(factory);
    factory.load_plugins(kExamplePlugins.c_str());
    std::vector<uint8_t> bytes = build_document(factory, [&](DocumentParts& d) {
        d.music = "chime.ogg";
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

// A folder with demo.dmo, plugins/example.so and chime.ogg.
std::string demo_folder(const TempDir& dir, int32_t length) {
    const std::string folder = dir.file("demo");
    fs::create_directories(folder + "/plugins");
    fs::copy_file(kExamplePlugins + "/example.so", folder + "/plugins/example.so");
    fs::copy_file(std::string(VK_TEST_DATA) + "/chime.ogg", folder + "/chime.ogg");
    std::ofstream(folder + "/demo.dmo", std::ios::binary) << moving_box_document(length);
    return folder;
}

std::vector<std::string> files_in(const std::string& folder) {
    std::vector<std::string> names;
    if (fs::is_directory(folder))
        for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::string quoted(const std::string& path) { return "'" + path + "'"; }

// What ffprobe says of a video: its first video stream's size and decoded frames, the
// length of the whole file, and the codec and length of each audio stream.
struct Probe {
    std::string video, audio;
    double duration = 0;
    std::vector<double> audio_durations;
};
Probe probe(const TempDir& scratch, const std::string& file) {
    Probe p;
    p.video = run_in(scratch, scratch.path(),
                     "ffprobe -v error -select_streams v:0 -count_frames -show_entries "
                     "stream=width,height,nb_read_frames -of default=nw=1 " + quoted(file)).out;
    p.duration = std::atof(run_in(scratch, scratch.path(),
                                  "ffprobe -v error -show_entries format=duration -of default=nw=1:nk=1 " + quoted(file))
                               .out.c_str());
    std::istringstream audio(run_in(scratch, scratch.path(),
                                    "ffprobe -v error -select_streams a -show_entries stream=codec_name,duration "
                                    "-of csv=p=0 " + quoted(file)).out);
    for (std::string line; std::getline(audio, line);) {
        const size_t comma = line.find(',');
        p.audio += line.substr(0, comma) + "\n";
        p.audio_durations.push_back(comma == std::string::npos ? -1 : std::atof(line.c_str() + comma + 1));
    }
    return p;
}

// The PSNR of every frame of `a` against the same frame of `b` (infinity for equal frames).
std::vector<double> frame_psnr(const TempDir& scratch, const std::string& a, const std::string& b) {
    const std::string stats = scratch.file("psnr.log");
    fs::remove(stats);
    run_in(scratch, scratch.path(),
           "ffmpeg -v error -i " + quoted(a) + " -i " + quoted(b) + " -lavfi '[0:v][1:v]psnr=stats_file=psnr.log' -f null -");
    std::vector<double> values;
    std::istringstream lines(testing_helpers::read_file(stats));
    for (std::string line; std::getline(lines, line);) {
        const size_t at = line.find("psnr_avg:");
        if (at == std::string::npos) continue;
        const std::string value = line.substr(at + 9, line.find(' ', at) - at - 9);
        values.push_back(value == "inf" ? std::numeric_limits<double>::infinity() : std::atof(value.c_str()));
    }
    return values;
}

}  // namespace

// Shards are contiguous, in order, cover every frame once and differ in length by one
// at most, also where the frames do not divide evenly or are barely more than shards.
TEST(RenderShard, ShardsCoverTheRenderOnceInOrder) {
    const int32_t cases[][2] = {{40, 4}, {41, 4}, {3, 3}, {7, 2}, {1, 1}, {3600, 7}, {INT32_MAX, 3}};
    for (const auto& c : cases) {
        const int32_t total = c[0], count = c[1];
        int32_t expected_first = 0, shortest = INT32_MAX, longest = 0;
        for (int32_t shard = 1; shard <= count; ++shard) {
            int32_t first = -1, end = -1;
            player::shard_frames(total, shard, count, first, end);
            EXPECT_EQ(first, expected_first) << total << " frames, shard " << shard << "/" << count;
            shortest = std::min(shortest, end - first);
            longest = std::max(longest, end - first);
            expected_first = end;
        }
        EXPECT_EQ(expected_first, total) << total << " frames in " << count;
        EXPECT_LE(longest - shortest, 1) << total << " frames in " << count;
        EXPECT_GE(shortest, 1) << total << " frames in " << count;
    }
}

// Shards share their folder: each one writes only its own frame numbers and leaves
// the others' files alone, but refuses files of its own range or past the render's
// end (another render's), and --replace removes exactly those.
TEST(RenderShard, ShardsShareAFolderButNotWithAnotherRender) {
    TempDir dir;
    const std::string folder = demo_folder(dir, 2048);  // 8 frames at 8 fps
    ProgramRun r = run_in(dir, folder, kTool + " render demo.dmo --out o --fps 8 --shard 3/3");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.err.find("velkaram render: wrote 3 frames (shard 3 of 3: frames 5 to 7 of 8) to o\n"), std::string::npos)
        << r.err;
    EXPECT_EQ(files_in(folder + "/o"), (std::vector<std::string>{"frame_00005.png", "frame_00006.png", "frame_00007.png"}));
    r = run_in(dir, folder, kTool + " render demo.dmo --out o --fps 8 --shard 1/3");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(files_in(folder + "/o").size(), 5u);

    // Its own frames again: refused, and then replaced.
    r = run_in(dir, folder, kTool + " render demo.dmo --out o --fps 8 --shard 1/3");
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.err.find("already holds 2 frame files of another render (frame_00000.png, frame_00001.png)"),
              std::string::npos)
        << r.err;
    r = run_in(dir, folder, kTool + " render demo.dmo --out o --fps 8 --shard 1/3 --replace");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.err.find("removed 2 frame_*.png files"), std::string::npos) << r.err;
    EXPECT_EQ(files_in(folder + "/o").size(), 5u);

    // A frame past this render's end belongs to another one.
    std::ofstream(folder + "/o/frame_00008.png") << "x";
    r = run_in(dir, folder, kTool + " render demo.dmo --out o --fps 8 --shard 2/3");
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.err.find("(frame_00008.png)"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(folder + "/o/frame_00002.png"));

    // More shards than frames, and --shard written wrong.
    struct Case {
        std::string args;
        int exit_code;
        std::string says;
    } cases[] = {
        {"--out p --fps 8 --shard 1/9", 1, "the render has 8 frames, too few for 9 shards"},
        {"--out p --fps 8 --shard 0/3", 2, "--shard takes I/N, the I-th of N shards (1 <= I <= N), not \"0/3\""},
        {"--out p --fps 8 --shard 4/3", 2, "not \"4/3\""},
        {"--out p --fps 8 --shard 2", 2, "not \"2\""},
        {"--out p --fps 8 --shard 1/-2", 2, "not \"1/-2\""},
        {"--video v.avi --shard 1/2", 2, "a segment is an .mp4, .mkv or .mov file"},
    };
    for (const Case& c : cases) {
        r = run_in(dir, folder, kTool + " render demo.dmo " + c.args);
        EXPECT_EQ(r.exit_code, c.exit_code) << c.args << "\n" << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << c.args << "\n" << r.err;
        EXPECT_TRUE(files_in(folder + "/p").empty()) << c.args;
    }
}

// A shard stopped by Ctrl-C leaves no segment: one short of its frames would only be
// refused by the join, or worse, taken for a whole one.
TEST(RenderShard, AnInterruptedSegmentIsNotLeftBehind) {
    TempDir dir;
    const std::string folder = demo_folder(dir, 4096);
    const std::string err = dir.file("interrupted.txt");
    const std::string line = "cd '" + folder + "' && exec " + kTool +
                             " render demo.dmo --video s.mp4 --fps 2048 --shard 1/2 2>'" + err + "'";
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
    EXPECT_NE(testing_helpers::read_file(err).find(
                  "of the shard's 2048; a segment must hold all of them, so none was written"),
              std::string::npos)
        << testing_helpers::read_file(err);
    EXPECT_EQ(files_in(folder), (std::vector<std::string>{"chime.ogg", "demo.dmo", "plugins"}));
}

// The join refuses segments that do not make one whole render, saying which and why,
// and writes nothing; segments of one render, given in any order and under any names,
// join into a video of all their frames.
TEST(VideoJoin, RefusesWhatIsNotOneRenderAndJoinsWhatIs) {
    TempDir dir;
    const std::string folder = demo_folder(dir, 1536);  // 6 frames at 8 fps
    // Another document of as many frames.
    std::ofstream(folder + "/other.dmo", std::ios::binary) << moving_box_document(1500);
    const std::string render = kTool + " render --fps 8 ";
    for (const std::string args :
         {"demo.dmo --shard 1/2 --video s1.mp4", "demo.dmo --shard 2/2 --video s2.mp4", "demo.dmo --shard 1/3 --video t1.mp4",
          "demo.dmo --shard 2/2 --size 80x60 --video small2.mp4", "other.dmo --shard 2/2 --video other2.mp4",
          "demo.dmo --video plain.mp4"}) {
        ProgramRun r = run_in(dir, folder, render + args);
        ASSERT_EQ(r.exit_code, 0) << args << "\n" << r.err;
    }
    // A segment cut short, and one encoded with another codec: both keep the tag.
    for (const std::string args : {"-frames:v 2 -c copy short2.mp4", "-c:v mpeg4 mpeg2.mp4"}) {
        ProgramRun r = run_in(dir, folder,
                              "ffmpeg -v error -i s2.mp4 -map_metadata 0 -movflags use_metadata_tags " + args);
        ASSERT_EQ(r.exit_code, 0) << args << "\n" << r.err;
    }
    std::ofstream(folder + "/junk.mp4") << "not a video";

    struct Case {
        std::string segments;
        std::string says;
    } cases[] = {
        {"s1.mp4", "a shard is missing: shard 2/2 (frames 3 to 5)"},
        {"s1.mp4 s1.mp4", "\"s1.mp4\" and \"s1.mp4\" are both shard 1/2"},
        {"s1.mp4 t1.mp4 s2.mp4", "\"t1.mp4\" is shard 1/3 of a render of 6 frames, and \"s1.mp4\" shard 1/2 of 6"},
        {"s1.mp4 small2.mp4", "\"small2.mp4\" is 80x60, \"s1.mp4\" 160x120: the segments differ in size"},
        {"s1.mp4 other2.mp4", "\"other2.mp4\" and \"s1.mp4\" are segments of different renders"},
        {"s1.mp4 short2.mp4", "\"short2.mp4\" (shard 2/2) holds 2 frames of its 3: the render of that shard did not finish"},
        {"s1.mp4 mpeg2.mp4", "the segments differ in codec"},
        {"s1.mp4 plain.mp4", "\"plain.mp4\": it is not a segment of a sharded render"},
        {"s1.mp4 junk.mp4", "\"junk.mp4\": cannot read it as a video"},
        {"s1.mp4 none.mp4", "cannot read \"none.mp4\": No such file or directory"},
    };
    for (const Case& c : cases) {
        ProgramRun r = run_in(dir, folder, kTool + " video join " + c.segments + " -o out.mp4");
        EXPECT_EQ(r.exit_code, 1) << c.segments << "\n" << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << c.segments << "\n" << r.err;
        EXPECT_FALSE(fs::exists(folder + "/out.mp4")) << c.segments;
    }
    ProgramRun r = run_in(dir, folder, kTool + " video join s1.mp4 s2.mp4");
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_NE(r.err.find("velkaram video: -o OUT is required\n"), std::string::npos) << r.err;

    // Names that would mean something else in ffmpeg's list of files, in reverse order.
    const std::string odd1 = "it's\nfile 'plain.mp4'.mp4", odd2 = "-i a b.mp4";
    fs::copy_file(folder + "/s1.mp4", folder + "/" + odd1);
    fs::copy_file(folder + "/s2.mp4", folder + "/" + odd2);
    setenv("VK_SEGMENT_1", odd1.c_str(), 1);
    setenv("VK_SEGMENT_2", odd2.c_str(), 1);
    r = run_in(dir, folder, kTool + " video join -o out.mp4 -- \"$VK_SEGMENT_2\" \"$VK_SEGMENT_1\"");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.err.find("velkaram video join: wrote 6 frames (160x120, 8 fps, music \"" + folder +
                         "/chime.ogg\") from 2 segments to out.mp4\n"),
              std::string::npos)
        << r.err;
    // A new file's mode, as the umask gives it, not the temporary file's private one.
    const mode_t mask = ::umask(022);
    ::umask(mask);
    struct stat st {};
    ASSERT_EQ(::stat((folder + "/out.mp4").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask);
    Probe joined = probe(dir, folder + "/out.mp4"), plain = probe(dir, folder + "/plain.mp4");
    EXPECT_EQ(joined.video, plain.video);
    EXPECT_EQ(joined.audio, "aac\n");
    const std::vector<double> psnr = frame_psnr(dir, folder + "/out.mp4", folder + "/plain.mp4");
    EXPECT_EQ(psnr.size(), 6u);
    for (double v : psnr) EXPECT_GE(v, 40.0);

    r = run_in(dir, folder, kTool + " video join s1.mp4 s2.mp4 -o out.mp4");
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.err.find("\"out.mp4\" already exists; choose another name, or give --replace"), std::string::npos)
        << r.err;
    for (const std::string& name : files_in(folder)) EXPECT_EQ(name.find(".partial"), std::string::npos) << name;
}

// The GNU parallel recipe with two job slots on this machine renders 4 shards: the
// folder is the single render's, byte for byte, and the joined video has the single
// render's frames (each within 40 dB PSNR of it), size and length, with one audio
// stream of that length.
TEST(RenderShard, ParallelShardsMakeTheSingleRender) {
    if (std::system("command -v parallel >/dev/null 2>&1") != 0) GTEST_FAIL() << "GNU parallel is not installed";
    TempDir dir;
    const std::string folder = demo_folder(dir, 4096);  // 2 seconds, 20 frames at 10 fps
    const std::string recipe = std::string("bash '") + VK_FARM_SCRIPTS + "/render-parallel.sh' -n 4 -j 2 -S : --velkaram " +
                               kTool + " demo.dmo --fps 10 ";
    ProgramRun r = run_in(dir, folder, kTool + " render demo.dmo --fps 10 --out single");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    r = run_in(dir, folder, recipe + "--out sharded");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const std::vector<std::string> names = files_in(folder + "/single");
    ASSERT_EQ(names.size(), 20u);
    ASSERT_EQ(files_in(folder + "/sharded"), names);
    for (const std::string& n : names)
        EXPECT_TRUE(testing_helpers::read_file(folder + "/single/" + n) ==
                    testing_helpers::read_file(folder + "/sharded/" + n))
            << n << " differs";

    r = run_in(dir, folder, kTool + " render demo.dmo --fps 10 --video single.mp4");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    r = run_in(dir, folder, recipe + "--video joined.mp4");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.err.find("from 4 segments to joined.mp4"), std::string::npos) << r.err;
    const Probe single = probe(dir, folder + "/single.mp4"), joined = probe(dir, folder + "/joined.mp4");
    EXPECT_EQ(single.video, "width=160\nheight=120\nnb_read_frames=20\n");
    EXPECT_EQ(joined.video, single.video);
    EXPECT_NEAR(joined.duration, single.duration, 0.05);
    ASSERT_EQ(joined.audio, "aac\n");
    EXPECT_NEAR(joined.audio_durations[0], 2.0, 0.05);
    const std::vector<double> psnr = frame_psnr(dir, folder + "/joined.mp4", folder + "/single.mp4");
    EXPECT_EQ(psnr.size(), 20u);
    for (size_t i = 0; i < psnr.size(); ++i) EXPECT_GE(psnr[i], 40.0) << "frame " << i;
    // The segments' scratch folder went with the script.
    EXPECT_EQ(files_in(folder), (std::vector<std::string>{"chime.ogg", "demo.dmo", "joined.mp4", "plugins", "sharded",
                                                          "single", "single.mp4"}));
}

namespace {

// Runs `line` with /bin/sh in `folder` as a process group of its own, as a terminal
// runs a command; stderr goes to `err`.
pid_t start_group(const std::string& folder, const std::string& line, const std::string& err) {
    const std::string full = "cd '" + folder + "' && exec " + line + " 2>'" + err + "'";
    const pid_t pid = fork();
    if (pid == 0) {
        setpgid(0, 0);
        execl("/bin/sh", "sh", "-c", full.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    if (pid > 0) setpgid(pid, pid);
    return pid;
}

// Waits until `folder/sub` holds `count` frames or the output says `text` (about 30 s
// at most).
void wait_for(const std::string& err, const std::string& text) {
    for (int i = 0; i < 600 && testing_helpers::read_file(err).find(text) == std::string::npos; ++i) usleep(50000);
}

int exit_code_of(pid_t pid) {
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
}

std::vector<std::string> temporaries_in(const std::string& folder) {
    std::vector<std::string> found;
    for (const auto& e : fs::recursive_directory_iterator(folder)) {
        const std::string name = e.path().filename().string();
        if (name.find(".partial") != std::string::npos || name.find(".tmp") != std::string::npos ||
            name.find(".part") != std::string::npos)
            found.push_back(name);
    }
    return found;
}

}  // namespace

// GNU parallel replaces "{}" and "{= perl =}" wherever they stand in its command, -q
// or not: the recipe hands the document's name and the options' values to the jobs
// another way, so that they reach velkaram as they stand.
TEST(RenderShard, TheParallelRecipeTakesNamesAsTheyStand) {
    if (std::system("command -v parallel >/dev/null 2>&1") != 0) GTEST_FAIL() << "GNU parallel is not installed";
    TempDir dir;
    const std::string folder = demo_folder(dir, 1024);  // 5 frames at 10 fps
    const std::string odd = "d{} {= $_=\"x\" =}.dmo";
    fs::rename(folder + "/demo.dmo", folder + "/" + odd);
    setenv("VK_ODD_DOC", odd.c_str(), 1);
    setenv("VK_ODD_OUT", "out {} {=$_=1=}", 1);
    const std::string recipe = std::string("bash '") + VK_FARM_SCRIPTS + "/render-parallel.sh' -n 2 -j 2 -S : --velkaram " +
                               kTool + " \"$VK_ODD_DOC\" --fps 10 ";
    ProgramRun r = run_in(dir, folder, recipe + "--out \"$VK_ODD_OUT\"");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(files_in(folder + "/out {} {=$_=1=}").size(), 5u) << r.err;
    EXPECT_EQ(files_in(folder), (std::vector<std::string>{"chime.ogg", odd, "out {} {=$_=1=}", "plugins"}));
}

// Ctrl-C of the recipe stops every shard and answers 130, as velkaram does, rather
// than parallel's 255.
TEST(RenderShard, AnInterruptedRecipeAnswers130) {
    if (std::system("command -v parallel >/dev/null 2>&1") != 0) GTEST_FAIL() << "GNU parallel is not installed";
    TempDir dir;
    const std::string folder = demo_folder(dir, 4096);
    const std::string err = dir.file("recipe.txt");
    const pid_t pid = start_group(folder, std::string("bash '") + VK_FARM_SCRIPTS + "/render-parallel.sh' -n 2 -j 2 -S : --velkaram " +
                                              kTool + " demo.dmo --fps 2048 --out frames", err);
    ASSERT_GT(pid, 0);
    wait_for(err, "frame 5 of");
    kill(-pid, SIGINT);
    EXPECT_EQ(exit_code_of(pid), 130) << testing_helpers::read_file(err);
    EXPECT_TRUE(temporaries_in(folder).empty());
}

// Every way a video render can end leaves no temporary file: Ctrl-C or SIGTERM to the
// render (a shorter, complete video under OUT, exit 130), and Ctrl-C of xvfb-run with
// the render, which loses the X server as well (one line that says so, still 130).
TEST(RenderVideo, NoWayOutLeavesATemporaryFile) {
    TempDir dir;
    const std::string folder = demo_folder(dir, 4096);
    struct Case {
        const char* name;
        std::string line;
        int signal;
        bool lost_display;
    } cases[] = {
        {"sigint", kTool + " render demo.dmo --video v.mp4 --fps 2048", SIGINT, false},
        {"sigterm", kTool + " render demo.dmo --video v.mp4 --fps 2048", SIGTERM, false},
        {"xvfb-run", "xvfb-run -a -s '-screen 0 640x480x24' " + kTool + " render demo.dmo --video v.mp4 --fps 2048",
         SIGINT, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(folder + "/v.mp4");
        const std::string err = dir.file(std::string(c.name) + ".txt");
        const pid_t pid = start_group(folder, c.line, err);
        ASSERT_GT(pid, 0);
        wait_for(err, "frame 5 of");
        if (c.lost_display) kill(-pid, c.signal);
        else kill(pid, c.signal);
        const int code = exit_code_of(pid);
        const std::string said = testing_helpers::read_file(err);
        // xvfb-run itself ends by the signal (a shell shows 130); the render answers 130.
        if (c.lost_display) EXPECT_TRUE(code == 130 || code == 1000 + SIGINT) << code << "\n" << said;
        else EXPECT_EQ(code, 130) << said;
        EXPECT_TRUE(temporaries_in(folder).empty()) << said;
        if (c.lost_display && said.find("display was lost") != std::string::npos)
            EXPECT_EQ(said.find("XIO"), std::string::npos) << said;
        if (!c.lost_display) EXPECT_TRUE(fs::exists(folder + "/v.mp4")) << said;
    }
}
