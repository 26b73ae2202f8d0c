/*
 * Runs `velkaram video join`: run_video_command reads the arguments, and join checks OUT, probes
 * each segment with ffprobe for its segment tag and stream layout, hands them to check_segments,
 * then has ffmpeg copy the frames through the concat demuxer into VideoOutput's temporary. The
 * order matters: output.check() comes before any work, output.open() only after every segment, the
 * music and the list are settled, and output.commit() only after a second ffprobe counts exactly
 * the render's frames. ExitCleanup is alive from after the tool lookup on, so a signal or lost
 * display then removes the temporary.
 */
#include "velkaram/VideoCommand.h"

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "player/RenderProgress.h"
#include "support/OutputFile.h"
#include "velkaram/ChildProcess.h"
#include "velkaram/RenderOutput.h"
#include "velkaram/ToolCommand.h"
#include "velkaram/VideoEncoder.h"
#include "velkaram/VideoSegment.h"

namespace velkaram {

namespace {

namespace fs = std::filesystem;

const char kUsage[] =
    "Usage: velkaram video join SEG... -o OUT [--music FILE] [--replace]\n"
    "\n"
    "Joins the video segments of a sharded render ('velkaram render DOC --shard I/N\n"
    "--video SEG', one for each I of N) into one video OUT, as one render of the whole\n"
    "would have made it. The frames are not encoded again: ffmpeg (on PATH) copies\n"
    "them in the order of the shards, whatever the order of SEG... The music is\n"
    "encoded once over the whole length (AAC), from where the render started, so that\n"
    "no seam shows in it. The extension of OUT picks the container (.mp4, .mkv, .mov).\n"
    "\n"
    "The segments must be every shard of one render, each once and whole: a missing,\n"
    "duplicate or incomplete shard, a segment of another render or of another split,\n"
    "and segments that differ in size, frame rate or codec are refused with a line\n"
    "that says which, and nothing is written.\n"
    "\n"
    "Options:\n"
    "  -o, --out OUT       the joined video; an existing OUT is refused unless\n"
    "                      --replace is given\n"
    "  --music FILE        the music to add (default: the file the document names,\n"
    "                      as the shard renders found it; without one the video is\n"
    "                      silent, and a note says so)\n"
    "  --replace           replace an existing OUT\n"
    "  --help              show this text\n"
    "\n"
    "OUT is made under a temporary name beside it and takes its name only when it is\n"
    "complete. Ctrl-C stops the join and leaves nothing behind.\n"
    "\n"
    "Exit codes: 0 joined, 1 the segments do not make one render or cannot be read\n"
    "(or ffmpeg is missing or failed), 2 usage, 130 stopped by Ctrl-C or SIGTERM.\n";

// Forwards to the shared usage_error with "video" as the command.
int usage_error(const std::string& message) { return velkaram::usage_error("video", message); }

std::string lower(std::string text) {
    // The cast to unsigned char keeps bytes above 127 from reaching tolower as negative values,
    // which is undefined.
    for (char& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

using Segment = ProbedSegment;

// Gives a field as text whether ffprobe wrote it as a string or a number (a number 1920 becomes
// "1920" through dump()); a missing key or any other type gives an empty string.
std::string json_text(const nlohmann::json& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end()) return {};
    if (it->is_string()) return it->get<std::string>();
    if (it->is_number()) return it->dump();
    return {};
}

// Reads what the join needs to know of `segment`; false with the reason.
bool probe(const std::string& ffprobe, Segment& segment, std::string& why) {
    // "file:" and the white list: the name is a local file, whatever it looks like.
    ProgramResult r = run_program({ffprobe, "-v", "error", "-protocol_whitelist", "file", "-count_packets",
                                   "-show_entries",
                                   "stream=codec_type,codec_name,profile,width,height,pix_fmt,r_frame_rate,"
                                   "nb_read_packets:format_tags",
                                   "-of", "json", "file:" + segment.path});
    // A signal is checked first; the literal "stopped" is what join compares against to exit as
    // interrupted rather than failed.
    if (r.stopped_by) {
        why = "stopped";
        return false;
    }
    if (!r.started) {
        why = r.error;
        return false;
    }
    if (r.exit_code != 0) {
        // Only the last line of ffprobe's stderr goes into the message.
        why = "cannot read it as a video" + (r.err.empty() ? std::string() : ": " + last_lines(r.err, 1));
        return false;
    }
    // Parsing without exceptions: text that is not JSON gives a discarded value, checked on the
    // next line, instead of throwing.
    nlohmann::json doc = nlohmann::json::parse(r.out, nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) {
        why = "ffprobe's description of it cannot be read";
        return false;
    }
    // Each tag key is lowered before it is compared with kSegmentTagKey; if several keys match,
    // the last one read wins.
    std::string tag_text;
    bool tagged = false;
    if (auto format = doc.find("format"); format != doc.end() && format->is_object())
        if (auto tags = format->find("tags"); tags != format->end() && tags->is_object())
            for (auto it = tags->begin(); it != tags->end(); ++it)
                if (lower(it.key()) == kSegmentTagKey && it->is_string()) {
                    tag_text = it->get<std::string>();
                    tagged = true;
                }
    if (!tagged || !parse_segment_tag(tag_text, segment.tag)) {
        why = "it is not a segment of a sharded render (make them with 'velkaram render DOC --shard I/N --video SEG')";
        return false;
    }
    // Only the first video stream fills the segment's fields; a second one just raises the count
    // so that the check below refuses it.
    int videos = 0, others = 0;
    if (auto streams = doc.find("streams"); streams != doc.end() && streams->is_array())
        for (const nlohmann::json& s : *streams) {
            if (!s.is_object()) continue;
            if (json_text(s, "codec_type") != "video") {
                ++others;
                continue;
            }
            if (++videos > 1) continue;
            // The three parts are joined into one string, e.g. "h264 High yuv420p", so two
            // segments that differ in any of them give different text; a missing field leaves an
            // empty part.
            segment.codec = json_text(s, "codec_name") + " " + json_text(s, "profile") + " " + json_text(s, "pix_fmt");
            segment.width = s.value("width", 0);
            segment.height = s.value("height", 0);
            segment.rate = json_text(s, "r_frame_rate");
            const std::string packets = json_text(s, "nb_read_packets");
            // -1 stands for no packet count from ffprobe.
            segment.frames = packets.empty() ? -1 : std::atoll(packets.c_str());
        }
    if (videos != 1 || others != 0) {
        why = "a segment holds one video stream and nothing else; it holds " + std::to_string(videos) +
              " video and " + std::to_string(others) + " other stream" + (others == 1 ? "" : "s");
        return false;
    }
    return true;
}

// Removes a folder the join made, with what it holds, when it goes out of scope.
class ScratchFolder {
public:
    // Removing the folder removes the links and the list inside it; the error_code overload keeps
    // the destructor from throwing.
    ~ScratchFolder() {
        std::error_code ec;
        if (!path_.empty()) fs::remove_all(path_, ec);
    }
    bool make(std::string& why) {
        std::string pattern = (fs::temp_directory_path() / "velkaram-join-XXXXXX").string();
        // mkdtemp rewrites the XXXXXX in place, so it needs a writable, NUL-terminated buffer
        // rather than the string's own data.
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back('\0');
        if (!::mkdtemp(name.data())) {
            why = std::string("cannot make a scratch folder: ") + std::strerror(errno);
            return false;
        }
        path_ = name.data();
        return true;
    }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

int join(const std::vector<std::string>& names, const std::string& out, const std::string& music_option, bool replace) {
    VideoOutput output("velkaram video join", "-o", out, replace);
    // A bad OUT is refused before ffmpeg is even looked for.
    if (const int failed = output.check()) return failed;
    const fs::path& out_path = output.path();
    const std::string ffmpeg = find_program_on_path("ffmpeg"), ffprobe = find_program_on_path("ffprobe");
    if (ffmpeg.empty() || ffprobe.empty())
        return output.fail("joining needs ffmpeg and ffprobe, and they are not both on PATH; install them (on Debian: "
                           "apt-get install ffmpeg)");
    // From here on, Ctrl-C outside run_program and a lost display remove the pending temporary
    // before the process ends.
    ExitCleanup cleanup("velkaram video join");

    std::error_code ec;
    std::vector<Segment> segments;
    for (const std::string& name : names) {
        Segment s;
        s.name = name;
        // The absolute path is what stat, the equivalence test and ffprobe all see, so they agree
        // on one file.
        s.path = fs::absolute(name, ec).string();
        struct stat st {};
        if (ec || ::stat(s.path.c_str(), &st) != 0)
            return output.fail("cannot read \"" + name + "\": " + (ec ? ec.message() : std::strerror(errno)));
        if (!S_ISREG(st.st_mode)) return output.fail("\"" + name + "\" is not a file");
        // fs::equivalent needs both files to exist, hence the existed() guard; with --replace this
        // keeps OUT from overwriting one of its own inputs.
        if (output.existed() && fs::equivalent(out_path, s.path, ec))
            return output.fail("\"" + out + "\" is one of the segments; the joined video needs a name of its own");
        std::string why;
        if (!probe(ffprobe, s, why)) {
            if (why == "stopped") return output.interrupted("interrupted; no video was written");
            return output.fail("\"" + name + "\": " + why);
        }
        segments.push_back(std::move(s));
    }
    std::string why;
    // check_segments sees every probed segment at once; after it passes, the first segment's tag
    // stands for the whole render.
    if (!check_segments(segments, why)) return output.fail(why + "; nothing was written");
    const SegmentTag& whole = segments.front().tag;

    // Music comes from --music if given, otherwise from the tag's file if it is still a regular
    // file here, otherwise the video is silent with a note.
    std::string music;
    if (!music_option.empty()) {
        struct stat st {};
        if (::stat(music_option.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
            return output.fail("the music file \"" + music_option + "\" is not there");
        music = fs::absolute(music_option, ec).string();
    } else if (whole.music.empty()) {
        std::fprintf(stderr, "velkaram video join: note: the render found no music and no --music was given; the "
                             "video is silent\n");
    } else {
        struct stat st {};
        if (::stat(whole.music.c_str(), &st) == 0 && S_ISREG(st.st_mode))
            music = whole.music;
        else
            std::fprintf(stderr,
                         "velkaram video join: note: the music file \"%s\" the render found is not here; give --music "
                         "FILE to add it; the video is silent\n",
                         whole.music.c_str());
    }

    // The concat demuxer reads a list of files. Naming them there by links with names
    // of our own, in a folder of our own, needs no escaping and keeps its safe mode on:
    // whatever a segment is called, the list cannot be made to read anything else.
    ScratchFolder scratch;
    if (!scratch.make(why)) return output.fail(why);
    std::string list;
    // The list follows the order of `segments` as check_segments left it, not necessarily the
    // order the names were given in.
    for (size_t i = 0; i < segments.size(); ++i) {
        // The link keeps .mkv or .mov and otherwise ends in .mp4; the third segment named
        // "part.MKV" becomes "segment_00002.mkv", which fits the 32-byte buffer.
        const std::string ext = lower(fs::path(segments[i].path).extension().string());
        char link[32];
        std::snprintf(link, sizeof link, "segment_%05zu%s", i, ext == ".mkv" || ext == ".mov" ? ext.c_str() : ".mp4");
        fs::create_symlink(segments[i].path, fs::path(scratch.path()) / link, ec);
        if (ec) return output.fail("cannot link \"" + segments[i].name + "\" into " + scratch.path() + ": " + ec.message());
        list += std::string("file ") + link + "\n";
    }
    const std::string list_path = (fs::path(scratch.path()) / "segments.txt").string();
    if (!vexcode::write_output_file(list_path, list.data(), list.size(), false, why)) return output.fail(why);

    // The temporary is made only now, so every failure above leaves nothing behind.
    if (const int failed = output.open()) return failed;

    // The music covers exactly the frames: 300 frames at 30 fps give "-t 10.000000", starting
    // "-ss" seconds into the file where the render's music began.
    const double duration = double(whole.total) / double(whole.fps);
    char seconds[2][64];
    std::snprintf(seconds[0], sizeof seconds[0], "%.6f", whole.music_start);
    std::snprintf(seconds[1], sizeof seconds[1], "%.6f", duration);
    // -y is needed because open() already made the temporary that ffmpeg writes to; -safe 1 holds
    // because the list names only plain local links.
    std::vector<std::string> args = {ffmpeg, "-hide_banner", "-nostdin", "-loglevel", "error", "-y",
                                     "-f", "concat", "-safe", "1", "-protocol_whitelist", "file", "-i", list_path};
    if (!music.empty())
        args.insert(args.end(), {"-ss", seconds[0], "-t", seconds[1], "-protocol_whitelist", "file", "-i", "file:" + music});
    // Video comes from input 0 (the concat list) and audio from input 1 (the music); -map_metadata
    // -1 drops the inputs' global tags, the segment tag among them.
    args.insert(args.end(), {"-map", "0:v:0"});
    if (!music.empty()) args.insert(args.end(), {"-map", "1:a:0"});
    args.insert(args.end(), {"-c:v", "copy", "-map_metadata", "-1"});
    // As a render of the whole adds it: padded with silence, cut at the last frame.
    if (!music.empty()) args.insert(args.end(), {"-af", "apad", "-c:a", "aac", "-b:a", "192k", "-shortest"});
    const std::string ext = lower(out_path.extension().string());
    // The extension of OUT, not of the temporary, decides whether the MP4-family faststart flag is
    // added.
    if (ext == ".mp4" || ext == ".mov" || ext == ".m4v") args.insert(args.end(), {"-movflags", "+faststart"});
    args.push_back(output.temp_path());

    std::fprintf(stderr, "velkaram video join: joining %zu segments (%d frames)\n", segments.size(), int(whole.total));
    ProgramResult r = run_program(args);
    if (r.stopped_by) return output.interrupted("interrupted; no video was written");
    if (!r.started) return output.fail(r.error);
    if (r.exit_code != 0) {
        const std::string said = last_lines(r.err, 12);
        // A negative exit code is how ProgramResult reports an ffmpeg ended by a signal; otherwise
        // the last 12 lines of its stderr follow the code.
        return output.fail((r.exit_code < 0 ? std::string("ffmpeg was ended by a signal")
                                     : "ffmpeg failed (exit code " + std::to_string(r.exit_code) + ")") +
                    (said.empty() ? "" : ":\n" + said));
    }
    // What ffmpeg made is checked before it takes OUT's name: every frame, once.
    ProgramResult count = run_program({ffprobe, "-v", "error", "-protocol_whitelist", "file", "-select_streams", "v:0",
                                       "-count_packets", "-show_entries", "stream=nb_read_packets", "-of",
                                       "default=nw=1:nk=1", "file:" + output.temp_path()});
    if (count.stopped_by) return output.interrupted("interrupted; no video was written");
    // With nw=1:nk=1 ffprobe prints the bare packet count; a failed probe becomes -1, which never
    // equals a frame total, so 299 or -1 against a render of 300 both stop before the rename.
    const long long joined = count.exit_code == 0 ? std::atoll(count.out.c_str()) : -1;
    if (joined != whole.total)
        return output.fail("the joined video holds " + std::to_string(joined) + " frames, not the render's " +
                    std::to_string(whole.total) + "; nothing was written");
    // Only here does the temporary take OUT's name.
    if (const int failed = output.commit()) return failed;
    const Segment& first = segments.front();
    std::fprintf(stderr, "velkaram video join: wrote %s (%dx%d, %d fps, %s) from %zu segments to %s\n",
                 player::frame_count_text(whole.total).c_str(), first.width, first.height, int(whole.fps),
                 music.empty() ? "silent" : ("music \"" + music + "\"").c_str(), segments.size(), out.c_str());
    return 0;
}

}  // namespace

int run_video_command(int argc, char** argv) {
    // argv[0] is the "video" word, so the subcommand is argv[1].
    if (argc < 2) return usage_error("which subcommand? (velkaram video join SEG... -o OUT)");
    const std::string sub = argv[1];
    if (sub == "--help" || sub == "-h" || sub == "help") {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (sub != "join") return usage_error("unknown subcommand \"" + sub + "\" (there is \"join\")");
    std::vector<std::string> segments;
    std::string out, music;
    bool replace = false;
    // The reader starts at the subcommand; words that are not options are segment names, in the
    // order given.
    for (ArgReader args(argc - 1, argv + 1); args.next();) {
        const std::string arg = args.word();
        if (!args.is_option()) {
            if (arg.empty()) return usage_error("an empty segment name");
            segments.push_back(arg);
        } else if (args.flag("--help") || args.flag("-h")) {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (args.flag("--replace")) {
            replace = true;
        } else if (args.option("-o") || args.option("--out") || args.option("--music")) {
            const char* value = args.value();
            if (!value || !*value) return usage_error(args.name() + " needs a file name");
            (args.name() == "--music" ? music : out) = value;
        } else {
            return usage_error("unknown option \"" + arg + "\"");
        }
    }
    if (segments.empty()) return usage_error("which segments? (velkaram video join SEG... -o OUT)");
    if (out.empty()) return usage_error("-o OUT is required");
    // The extension must be more than a dot: "clip.mp4" gives ".mp4" and passes, while "clip" or
    // "clip." give "" or "." and are refused.
    if (fs::path(out).extension().string().size() < 2)
        return usage_error("-o " + out + ": the file needs an extension that names the container (.mp4)");
    return join(segments, out, music, replace);
}

}  // namespace velkaram
