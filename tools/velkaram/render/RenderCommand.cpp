/*
 * Runs velkaram render. run_render_command parses and cross-checks the options, then picks one
 * output: a folder of numbered pictures, one video through ffmpeg, or a contact sheet. Each output
 * opens the display and loads the document through open_document inside a RenderSession, whose
 * player is torn down first. Pictures and video are driven by a player::FrameRecorder through
 * record_with_progress. For video, a frame sink starts a VideoEncoder on the first frame, writing
 * to VideoOutput's temporary path, which takes OUT's name only after the encoder finishes. With
 * --shard, a video is a soundless segment carrying a metadata tag for the later join.
 */
#include "velkaram/RenderCommand.h"

#include <sys/stat.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/Paths.h"
#include "platform/Video.h"
#include "player/BuiltinClasses.h"
#include "player/DemoPlayerC.h"
#include "player/FrameRecorder.h"
#include "player/MusicClock.h"
#include "player/RenderProgress.h"
#include "ui/MessageBox.h"
#include "velkaram/ContactSheet.h"
#include "velkaram/DocumentInput.h"
#include "velkaram/InstalledPlugins.h"
#include "velkaram/PlotCanvas.h"
#include "velkaram/RenderOutput.h"
#include "velkaram/ToolCommand.h"
#include "velkaram/VideoEncoder.h"
#include "velkaram/VideoSegment.h"

namespace velkaram {

namespace {

// This is the head of the help text. print_usage puts the player's render options and the contact
// sheet's options between it and kUsageTail.
const char kUsage[] =
    "Usage: velkaram render DOC --out DIR --fps N [--frames K] [--from T] [--to T]\n"
    "                       [--size WxH] [--plugins DIR] [--replace] [--shard I/N]\n"
    "       velkaram render DOC --video OUT.mp4 [--fps N] [--frames K] [--from T]\n"
    "                       [--to T] [--size WxH] [--plugins DIR] [--replace]\n"
    "                       [--shard I/N]\n"
    "       velkaram render DOC --contact-sheet OUT.png [--every SECONDS] [--columns N]\n"
    "                       [--thumb WxH] [--frames K] [--from T] [--to T] [--size WxH]\n"
    "                       [--plugins DIR] [--replace]\n"
    "\n"
    "Plays the demo document DOC the way the player does, but on a fixed-step clock\n"
    "and without music, and writes every frame to DIR as frame_00000.png,\n"
    "frame_00001.png, ... (8-bit RGB), or with --video into one video file (--fps\n"
    "is then optional, 30 by default). Frame i is drawn at demo time\n"
    "T(from) + i x ticks per second / N. A time T is ticks (4096; 2048 ticks are one\n"
    "second at the default tempo 120 and beat division 4), seconds (12.5s), minutes\n"
    "and seconds (0:48.250) or the name of one of the document's markers. The render\n"
    "ends after K frames, at T(to), or at the document's end, whichever comes first.\n"
    "The same document always renders to the same files. It needs a display (Xvfb\n"
    "will do).\n"
    "\n"
    "Options:\n"
    "  --out DIR           the folder for the pictures (made if missing). A folder\n"
    "                      that already holds frame_*.png files of another render is\n"
    "                      refused, so that it never holds a mixture of two\n"
    "  --replace           remove exactly those frame_*.png files first instead\n"
    "                      (with --video: replace an existing OUT)\n"
    "  --video OUT         make one video file instead of pictures: the frames go to\n"
    "                      ffmpeg (which must be on PATH) as H.264, with the music the\n"
    "                      document names as AAC; the extension of OUT picks the\n"
    "                      container (.mp4, .mkv, .mov). --fps defaults to 30. An\n"
    "                      existing OUT is refused unless --replace is given. An odd\n"
    "                      width or height gets one black column or row\n"
    "  --shard I/N         render only the I-th (1 to N) of N contiguous ranges of the\n"
    "                      render's frames, with the whole render's frame numbers, so\n"
    "                      that N shards (on as many machines) written into one folder\n"
    "                      make the whole render's folder. A shard leaves the other\n"
    "                      shards' frames in the folder alone. With --video, OUT is a\n"
    "                      segment (.mp4, .mkv or .mov) of the shard's frames without\n"
    "                      sound, which 'velkaram video join' joins with the others\n";

const char kUsageTail[] =
    "  --plugins DIR       the plugin folder (default: \"plugins\" beside DOC, else the\n"
    "                      plugins installed with the tool)\n"
    "  --help              show this text\n"
    "\n"
    "Progress goes to stderr: one line updated in place on a terminal (frame, ticks,\n"
    "frames per second, time left), a line per frame otherwise. Messages the player\n"
    "would show in a box are written to stderr as \"caption: text\". Ctrl-C stops\n"
    "the render after the frame in progress; every frame written is complete.\n"
    "\n"
    "The video's music is the file the document names, looked for as the player\n"
    "looks for it: in DOC's folder the name as it stands, then its bare file name,\n"
    "then the same two from the current directory; the part from --from on is\n"
    "muxed in, cut to the video's length. Without it the video is\n"
    "silent, and a note says why. The video is made under a temporary name beside\n"
    "OUT and takes OUT's name only when it is complete, so OUT never holds half a\n"
    "video: a failed render leaves nothing behind, and a render stopped by Ctrl-C\n"
    "leaves a playable, shorter video of the frames rendered so far (the message\n"
    "says how many).\n"
    "\n"
    "Exit codes: 0 every frame was written, 1 the document cannot be loaded or\n"
    "rendered (or ffmpeg is missing or failed), 2 usage, 130 stopped by Ctrl-C (or\n"
    "SIGTERM).\n";

// The order of the four parts gives the help's option list: the command's own options, the
// player's, the contact sheet's, then --plugins and --help.
void print_usage(FILE* out) {
    std::fputs(kUsage, out);
    std::fputs(player::render_options_help(), out);
    std::fputs(contact_sheet_help(), out);
    std::fputs(kUsageTail, out);
}

// This shadows the shared velkaram::usage_error inside this file, so each call gives only the
// message; the qualified call adds the command's name.
int usage_error(const std::string& message) { return velkaram::usage_error("render", message); }

// "I/N" with 1 <= I <= N.
bool parse_shard(const std::string& text, int32_t& shard, int32_t& count) {
    // A slash must have text on both sides: "/4" and "2/" are refused here, and "24" for having no
    // slash at all.
    const size_t slash = text.find('/');
    if (slash == std::string::npos || slash == 0 || slash + 1 >= text.size()) return false;
    auto whole = [](const std::string& digits, int32_t& out) {
        // Nine digits at most keeps std::stol's result inside int32_t (999999999 is below 2^31−1).
        // Signs and spaces fail the digit test.
        if (digits.empty() || digits.size() > 9) return false;
        for (char c : digits)
            if (c < '0' || c > '9') return false;
        out = int32_t(std::stol(digits));
        return true;
    };
    // For example, "2/4" gives shard 2 and count 4. "0/4" and "5/4" fail the range test after both
    // numbers have already been stored.
    return whole(text.substr(0, slash), shard) && whole(text.substr(slash + 1), count) && shard >= 1 && shard <= count;
}

// ", shard 2 of 4: frames 10 to 19 of 40", or nothing for a whole render.
std::string shard_text(const player::RenderOptions& options, const player::FrameRecorder& recorder) {
    // shard_count 0 means no --shard was given.
    if (options.shard_count == 0) return {};
    // For example, first_frame 10 with 10 frames expected reads "frames 10 to 19"; the last frame
    // is first + expected − 1.
    return ", shard " + std::to_string(options.shard) + " of " + std::to_string(options.shard_count) + ": frames " +
           std::to_string(recorder.first_frame()) + " to " +
           std::to_string(recorder.first_frame() + recorder.frames_expected() - 1) + " of " +
           std::to_string(recorder.whole_frames());
}


// stat follows links, so a link to a regular file counts, while folders and missing paths do not.
bool is_regular_file(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The music file the document names, found as the player finds it, with the
// document's folder as the demo's folder; empty when there is none. `tried` lists
// where it was looked for.
std::string find_music(const std::string& name, const std::string& document, std::vector<std::string>& tried) {
    // The first candidate that is a regular file wins. Every path checked up to it is appended to
    // `tried` for the note.
    for (const std::string& path : player::music_file_candidates(name, platform::parent_folder(document))) {
        tried.push_back(path);
        if (is_regular_file(path)) return path;
    }
    return {};
}

std::string quoted_list(const std::vector<std::string>& items) {
    std::string out;
    // For example, {a, b} gives "a", "b" with each item in quotes, and an empty list gives an
    // empty string.
    for (size_t i = 0; i < items.size(); ++i) out += (i ? ", \"" : "\"") + items[i] + "\"";
    return out;
}

// What every kind of render holds while it runs. The members are torn down in reverse:
// the player first, while its boxes still go to stderr and no way out leaves a
// temporary behind.
struct RenderSession {
    // As the first member, it is destroyed last, after the player and the box recorder.
    ExitCleanup cleanup{"velkaram render"};
    // The player's boxes are lines on stderr: a tool never waits for a box to close.
    ui::ScopedMessageRecorder boxes{ui::boxes_to_stderr()};
    // As the last member, the player is destroyed first, while `boxes` still sends its messages to
    // stderr.
    DemoPlayerC demo;
};

// Why the frames stopped when the recorder failed.
std::string render_failure(const player::FrameRecorder& recorder) {
    // Uses the recorder's own message when it has one, else a general reason.
    return recorder.error().empty() ? std::string("the document could not be played") : recorder.error();
}

// Opens the display and loads the document into `demo` for any kind of render: 0, or
// the exit code after the message.
int open_document(const std::string& document, const std::string& plugins, const player::RenderOptions& options,
                  DemoPlayerC& demo) {
    std::string error;
    // The display is opened before anything else, since every kind of render draws through it.
    if (!platform::open_video(&error)) {
        // open_video has said why; say what to do about it.
        std::fprintf(stderr, "velkaram render: rendering needs a display; run it under X (xvfb-run will do)\n");
        return 1;
    }
    // Refused before the document loads: a window beyond OpenGL's limits would only
    // fail after minutes of allocating.
    if (options.width > 0 && !player::check_render_size(options.width, options.height, error)) {
        if (error.rfind("--size", 0) == 0) return usage_error(error);
        std::fprintf(stderr, "velkaram render: %s\n", error.c_str());
        return 1;
    }
    // The built-in classes are registered and the plugins loaded before init and before the input
    // is read, so the factory knows every class when a description is built.
    player::register_builtin_classes(demo.factory());
    demo.load_plugins(plugins.c_str());
    demo.init(nullptr, false);
    // A description is built with the player's own classes, as it would be for the
    // document, and played from memory.
    std::vector<uint8_t> bytes;
    bool described = false;
    // `described` tells whether the input was a description built into document bytes; otherwise
    // the bytes go unused and the file is loaded by its name.
    const bool read = read_document_input(demo.factory(), document, bytes, error, &described);
    if (!read) {
        std::fprintf(stderr, "velkaram render: %s\n", error.c_str());
        return 1;
    }
    const int loaded = described ? demo.load_document(bytes.data(), uint32_t(bytes.size()))
                                 : demo.load_document_file(document.c_str());
    // Any non-zero load result gives one message, which names the plugin folder as well as the
    // document.
    if (loaded != 0) {
        std::fprintf(stderr, "velkaram render: cannot load \"%s\" (plugins from \"%s\")\n", document.c_str(),
                     plugins.c_str());
        return 1;
    }
    return 0;
}

// `velkaram render DOC --video OUT`: everything after the document is known to be
// readable and the options to be sound.
int render_video(const std::string& document, const std::string& plugins, const std::string& out,
                 player::RenderOptions options, bool replace) {
    // Made under a name of its own beside OUT, which it takes only when it is a video.
    VideoOutput output("velkaram render", "--video", out, replace);
    // An existing OUT without --replace is refused before ffmpeg is searched for or the display is
    // opened.
    if (const int failed = output.check()) return failed;
    // Looked up before the session opens, so a missing ffmpeg costs no document load.
    const std::string ffmpeg = find_program_on_path("ffmpeg");
    if (ffmpeg.empty()) {
        std::fprintf(stderr,
                     "velkaram render: --video needs ffmpeg, and there is none on PATH; install it (on Debian: "
                     "apt-get install ffmpeg) or render pictures with --out DIR\n");
        return 1;
    }

    // The recorder and encoder declared after the session are destroyed before its player;
    // `output`, declared before it, outlives it.
    RenderSession session;
    DemoPlayerC& demo = session.demo;
    if (const int failed = open_document(document, plugins, options, demo)) return failed;

    // A sharded video is a segment: it gets no sound track and carries a segment tag instead.
    const bool segment = options.shard_count > 0;
    std::string music;
    // A segment gets no silence note, since it never carries sound.
    if (demo.music_name().empty()) {
        if (!segment)
            std::fprintf(stderr, "velkaram render: note: the document names no music; the video is silent\n");
    } else {
        std::vector<std::string> tried;
        music = find_music(demo.music_name(), document, tried);
        // A segment holds no sound: the join adds the music once over the whole
        // length, so that no seam shows in it. The segment names the file for the join.
        if (music.empty()) {
            std::fprintf(stderr,
                         "velkaram render: note: the music file \"%s\" that the document names is not there (looked "
                         "for %s); %s\n",
                         demo.music_name().c_str(), quoted_list(tried).c_str(),
                         segment ? "give the join --music FILE to add it" : "the video is silent");
        } else {
            // An absolute name stays valid for ffmpeg and in the segment tag from any working
            // directory. If absolute fails, it returns an empty path, so the video is made as
            // silent.
            std::error_code ec;
            music = std::filesystem::absolute(music, ec).string();
        }
    }

    // The temporary file is opened only once the document has loaded and the music is settled.
    if (const int failed = output.open()) return failed;
    // The document's fingerprint is computed only for segments, where the tag carries it to the
    // join.
    const std::string fingerprint = segment ? document_fingerprint(document) : std::string();
    player::FrameRecorder recorder(demo, options);
    std::unique_ptr<VideoEncoder> encoder;
    // The sink runs once per frame. The encoder starts on the first frame, so a render that stops
    // before any frame never starts ffmpeg; later frames reuse it.
    recorder.set_frame_sink([&](const uint8_t* rgb, int32_t width, int32_t height, std::string& why) {
        if (!encoder) {
            VideoSettings settings;
            settings.ffmpeg = ffmpeg;
            settings.output = output.temp_path();
            settings.fps = options.fps;
            // For example, from_ticks 4096 at 2048 ticks per second starts the music at 2.0 s,
            // matching the first frame's demo time.
            settings.music_start = double(recorder.from_ticks()) / recorder.ticks_per_second();
            // For example, 300 expected frames at 30 fps give 10.0 s, which cuts the music to the
            // video's length.
            settings.duration = double(recorder.frames_expected()) / double(options.fps);
            if (segment) {
                SegmentTag tag;
                tag.shard = options.shard;
                tag.shard_count = options.shard_count;
                tag.first = recorder.first_frame();
                tag.frames = recorder.frames_expected();
                tag.total = recorder.whole_frames();
                tag.fps = options.fps;
                tag.music_start = settings.music_start;
                tag.document = fingerprint;
                tag.music = music;
                // The music file is only named in the tag, not muxed in; the join adds it across
                // the whole length.
                settings.metadata.emplace_back(kSegmentTagKey, format_segment_tag(tag));
            } else {
                settings.music = music;
            }
            encoder = std::make_unique<VideoEncoder>(settings);
        }
        // The encoder's result and its reason in `why` go back to the recorder for this frame.
        return encoder->add_frame(rgb, width, height, why);
    });
    const int result = record_with_progress(recorder, "velkaram render");
    // finish runs after a failure or Ctrl-C too, so frames already sent are closed into a file.
    // The && skips it when no frame ever started an encoder.
    const bool encoded = encoder && encoder->finish();
    const int32_t written = recorder.frames_written();

    // A render failure is checked before an encoder failure. An interrupt is not a failure and
    // falls through, so the frames rendered so far can still be kept.
    if (result != 0 && !recorder.interrupted()) return output.fail(render_failure(recorder));
    if (encoder && !encoded) return output.fail(encoder->error());
    // A segment short of its frames would only make a join fail, or a video with a gap in it.
    if (segment && recorder.interrupted())
        return output.interrupted("interrupted after " + player::frame_count_text(written) + " of the shard's " +
                                  std::to_string(recorder.frames_expected()) +
                                  "; a segment must hold all of them, so none was written");
    // With no frame written, no encoder exists and there is nothing to commit, so `output` is told
    // why in either case.
    if (written == 0) {
        if (recorder.interrupted())
            return output.interrupted("interrupted before the first frame; no video was written");
        return output.fail("no frame was rendered; no video was written");
    }
    // Reached only with at least one frame written, which means the sink ran and `encoder` is set
    // for the width and height below.
    if (const int failed = output.commit()) return failed;
    // The summary gives the frame count, size, rate and sound (a segment, silent, or the music
    // file), followed by the shard range when sharding.
    const std::string what = player::frame_count_text(written) + " (" + std::to_string(encoder->width()) + "x" +
                             std::to_string(encoder->height()) + ", " + std::to_string(options.fps) + " fps, " +
                             (segment ? std::string("a segment without sound")
                              : music.empty() ? std::string("silent")
                                              : "music \"" + music + "\"") +
                             shard_text(options, recorder) + ")";
    // A stopped video is still committed above, so it reports success with a shorter length but
    // exits with the interrupted code.
    if (recorder.interrupted()) {
        std::fprintf(stderr,
                     "velkaram render: interrupted: %s of %d written to %s, a complete video of the frames rendered "
                     "so far\n",
                     what.c_str(), int(recorder.frames_expected()), out.c_str());
        return player::kInterruptedExitCode;
    }
    std::fprintf(stderr, "velkaram render: wrote %s to %s\n", what.c_str(), out.c_str());
    return 0;
}

}  // namespace

// All arguments are read first, then their combinations are checked, then the command dispatches
// to video, contact sheet or pictures. A usage problem returns through usage_error, other failures
// return 1.
int run_render_command(int argc, char** argv) {
    std::string document, plugins, video;
    bool plugins_given = false;
    player::RenderOptions options;
    ContactSheetOptions sheet;
    bool sheet_option = false;
    for (ArgReader args(argc, argv); args.next();) {
        // For an option, `arg` is its name; for anything else, it is the word itself.
        const std::string arg = args.is_option() ? args.name() : args.word();
        // Help is answered as soon as it is met, so a bad argument before it still ends in a usage
        // error.
        if (args.flag("--help") || args.flag("-h")) {
            print_usage(stdout);
            return 0;
        }
        // --replace takes no value and serves both pictures (options.replace) and video (passed on
        // as `replace`).
        if (args.flag("--replace")) {
            options.replace = true;
            continue;
        }
        // These options take a value, and a missing value is a usage error whichever of them it
        // is.
        if (args.is_option() && (arg == "--out" || arg == "--plugins" || arg == "--video" || arg == "--shard" ||
                                 player::is_render_option(arg.c_str()) || is_contact_sheet_option(arg))) {
            const char* value = args.value();
            if (!value) return usage_error(arg + " needs a value");
            std::string error;
            if (arg == "--shard") {
                if (!parse_shard(value, options.shard, options.shard_count))
                    return usage_error(std::string("--shard takes I/N, the I-th of N shards (1 <= I <= N), not \"") +
                                       value + "\"");
            } else if (is_contact_sheet_option(arg)) {
                if (!parse_contact_sheet_option(arg, value, sheet, error)) return usage_error(error);
                // Only the sheet's other options set sheet_option, so --every or --columns without
                // --contact-sheet can be refused once all arguments are read.
                sheet_option |= arg != "--contact-sheet";
            } else if (arg == "--video") {
                if (!*value) return usage_error("--video needs a file name");
                video = value;
            } else if (arg == "--out" || arg == "--plugins") {
                if (!*value) return usage_error(arg + " needs a folder");
                (arg == "--out" ? options.out_dir : plugins) = value;
                plugins_given |= arg == "--plugins";
            } else if (!player::parse_render_option(arg.c_str(), value, options, error)) {
                return usage_error(error);
            }
        } else if (args.is_option()) {
            // Any other dash word is an unknown option rather than a document name.
            return usage_error("unknown option \"" + std::string(args.word()) + "\"");
        } else if (document.empty()) {
            document = arg;
        } else {
            // A second bare word is refused rather than replacing the first document.
            return usage_error("one document at a time (\"" + document + "\" and \"" + arg + "\")");
        }
    }
    if (document.empty()) return usage_error("which document? (velkaram render DOC --out DIR --fps N)");
    if (sheet_option && sheet.out.empty()) return usage_error("--every, --columns and --thumb go with --contact-sheet");
    if (!sheet.out.empty()) {
        if (!options.out_dir.empty() || !video.empty())
            return usage_error("--contact-sheet goes with neither --out nor --video: one kind of output at a time");
        // fps is still 0 here unless --fps was given, since its video default is set only further
        // down.
        if (options.fps != 0) return usage_error("--contact-sheet takes --every SECONDS, not --fps");
        if (options.shard_count > 0) return usage_error("--shard goes with --out or --video, not --contact-sheet");
        PlotCanvas::Format format;
        if (!PlotCanvas::format_of(sheet.out, format))
            return usage_error("--contact-sheet " + sheet.out + ": the picture's name must end in .png, .svg or .pdf");
        // Stands for --fps in the checks below; the sheet sets its own step.
        options.fps = 1;
    }
    if (!video.empty() && !options.out_dir.empty())
        return usage_error("--out and --video do not go together: pictures or a video");
    if (options.out_dir.empty() && video.empty() && sheet.out.empty())
        return usage_error("--out DIR (or --video OUT, or --contact-sheet OUT) is required");
    if (!video.empty()) {
        // Video defaults to 30 fps, as the help text says. Pictures keep 0, which
        // check_render_options then judges.
        if (options.fps == 0) options.fps = 30;
        // extension() includes the dot, so a size below 2 means no extension or a bare dot: "out"
        // and "out." are refused, "out.mp4" passes.
        if (std::filesystem::path(video).extension().string().size() < 2)
            return usage_error("--video " + video + ": the file needs an extension that names the container (.mp4)");
        if (options.shard_count > 0) {
            std::string extension = std::filesystem::path(video).extension().string();
            // Lower-cased first, so ".MP4" counts as ".mp4".
            for (char& c : extension) c = char(std::tolower(static_cast<unsigned char>(c)));
            if (extension != ".mp4" && extension != ".mkv" && extension != ".mov")
                return usage_error("--shard --video " + video +
                                   ": a segment is an .mp4, .mkv or .mov file (they carry what the join checks)");
        }
    }
    std::string error;
    if (!player::check_render_options(options, error)) return usage_error(error);

    std::error_code ec;
    // As inspect does: a folder named on the command line that is not there is a
    // mistake in the command, not a document without plugins.
    if (plugins_given && !std::filesystem::is_directory(plugins, ec))
        return usage_error("--plugins " + plugins + ": not a folder");

    // Opened only to test that it can be read, so a missing or unreadable document exits 1 with
    // errno's reason before any display is opened.
    if (FILE* f = std::fopen(document.c_str(), "rb")) {
        std::fclose(f);
    } else {
        std::fprintf(stderr, "velkaram render: cannot read \"%s\": %s\n", document.c_str(), std::strerror(errno));
        return 1;
    }
    // The folder named "plugins" beside DOC is the candidate passed to default_plugin_folder when
    // --plugins is absent.
    if (!plugins_given) plugins = default_plugin_folder((std::filesystem::path(document).parent_path() / "plugins").string());
    // Video builds its own session after its own output and ffmpeg checks, so it leaves before the
    // shared session below.
    if (!video.empty()) return render_video(document, plugins, video, options, options.replace);
    // One session serves both the contact sheet and the pictures.
    RenderSession session;
    if (const int failed = open_document(document, plugins, options, session.demo)) return failed;
    if (!sheet.out.empty()) return write_contact_sheet(session.demo, options, sheet, document);

    player::FrameRecorder recorder(session.demo, options);
    const int result = record_with_progress(recorder, "velkaram render");
    // Reported before the outcome, so removals show even when the render then stops or fails.
    if (!recorder.removed_files().empty())
        std::fprintf(stderr, "velkaram render: removed %zu frame_*.png files of an earlier render from %s\n",
                     recorder.removed_files().size(), options.out_dir.c_str());
    // The interrupt is checked before `result`, so Ctrl-C exits with the interrupted code even
    // when the recorder also returned non-zero.
    if (recorder.interrupted()) {
        std::fprintf(stderr, "velkaram render: interrupted: %s of %d written to %s, each of them complete\n",
                     player::frame_count_text(recorder.frames_written()).c_str(), int(recorder.frames_expected()),
                     options.out_dir.c_str());
        return player::kInterruptedExitCode;
    }
    if (result != 0) {
        std::fprintf(stderr, "velkaram render: %s\n", render_failure(recorder).c_str());
        return 1;
    }
    const std::string shard = shard_text(options, recorder);
    // shard.substr(2) drops the leading ", " so the range reads "(shard 2 of 4: frames ...)", and
    // a whole render adds nothing.
    std::fprintf(stderr, "velkaram render: wrote %s%s to %s\n", player::frame_count_text(recorder.frames_written()).c_str(),
                 shard.empty() ? "" : (" (" + shard.substr(2) + ")").c_str(), options.out_dir.c_str());
    return 0;
}

}  // namespace velkaram
