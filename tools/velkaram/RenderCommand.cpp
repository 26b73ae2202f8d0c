#include "velkaram/RenderCommand.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "platform/Video.h"
#include "player/BuiltinClasses.h"
#include "player/DemoPlayerC.h"
#include "player/FrameRecorder.h"
#include "player/RenderProgress.h"
#include "ui/MessageBox.h"
#include "velkaram/ToolCommand.h"

namespace velkaram {

namespace {

const char kUsage[] =
    "Usage: velkaram render DOC --out DIR --fps N [--frames K] [--from T] [--to T]\n"
    "                       [--size WxH] [--plugins DIR] [--replace]\n"
    "\n"
    "Plays the demo document DOC the way the player does, but on a fixed-step clock\n"
    "and without music, and writes every frame to DIR as frame_00000.png,\n"
    "frame_00001.png, ... (8-bit RGB). Frame i is drawn at demo time\n"
    "T(from) + i x ticks per second / N; times are in ticks (2048 ticks are one\n"
    "second at the default tempo 120 and beat division 4). The render ends after K\n"
    "frames, at T(to), or at the document's end, whichever comes first. The same\n"
    "document always renders to the same files. It needs a display (Xvfb will do).\n"
    "\n"
    "Options:\n"
    "  --out DIR           the folder for the pictures (made if missing). A folder\n"
    "                      that already holds frame_*.png files of another render is\n"
    "                      refused, so that it never holds a mixture of two\n"
    "  --replace           remove exactly those frame_*.png files first instead\n";

const char kUsageTail[] =
    "  --plugins DIR       the plugin folder (default: \"plugins\" beside DOC)\n"
    "  --help              show this text\n"
    "\n"
    "Progress goes to stderr: one line updated in place on a terminal (frame, ticks,\n"
    "frames per second, time left), a line per frame otherwise. Messages the player\n"
    "would show in a box are written to stderr as \"caption: text\". Ctrl-C stops\n"
    "the render after the frame in progress; every frame written is complete.\n"
    "\n"
    "Exit codes: 0 every frame was written, 1 the document cannot be loaded or\n"
    "rendered, 2 usage, 130 stopped by Ctrl-C (or SIGTERM).\n";

void print_usage(FILE* out) {
    std::fputs(kUsage, out);
    std::fputs(player::render_options_help(), out);
    std::fputs(kUsageTail, out);
}

int usage_error(const std::string& message) { return velkaram::usage_error("render", message); }

// The player's boxes become lines on stderr for as long as it lives: a tool must
// never wait for somebody to close a box.
class BoxesToStderr {
public:
    BoxesToStderr() {
        ui::set_message_recorder(
            [](const ui::MessageRecord& r) { std::fprintf(stderr, "%s: %s\n", r.caption.c_str(), r.text.c_str()); });
    }
    ~BoxesToStderr() { ui::set_message_recorder(nullptr); }
};

}  // namespace

int run_render_command(int argc, char** argv) {
    std::string document, plugins;
    bool plugins_given = false;
    player::RenderOptions options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            print_usage(stdout);
            return 0;
        }
        if (arg == "--replace") {
            options.replace = true;
            continue;
        }
        if (arg == "--out" || arg == "--plugins" || player::is_render_option(arg.c_str())) {
            if (i + 1 >= argc) return usage_error(arg + " needs a value");
            const char* value = argv[++i];
            std::string error;
            if (arg == "--out" || arg == "--plugins") {
                if (!*value) return usage_error(arg + " needs a folder");
                (arg == "--out" ? options.out_dir : plugins) = value;
                plugins_given |= arg == "--plugins";
            } else if (!player::parse_render_option(arg.c_str(), value, options, error)) {
                return usage_error(error);
            }
        } else if (arg.size() > 1 && arg[0] == '-') {
            return usage_error("unknown option \"" + arg + "\"");
        } else if (document.empty()) {
            document = arg;
        } else {
            return usage_error("one document at a time (\"" + document + "\" and \"" + arg + "\")");
        }
    }
    if (document.empty()) return usage_error("which document? (velkaram render DOC --out DIR --fps N)");
    if (options.out_dir.empty()) return usage_error("--out DIR is required");
    std::string error;
    if (!player::check_render_options(options, error)) return usage_error(error);

    std::error_code ec;
    // As inspect does: a folder named on the command line that is not there is a
    // mistake in the command, not a document without plugins.
    if (plugins_given && !std::filesystem::is_directory(plugins, ec))
        return usage_error("--plugins " + plugins + ": not a folder");

    if (FILE* f = std::fopen(document.c_str(), "rb")) {
        std::fclose(f);
    } else {
        std::fprintf(stderr, "velkaram render: cannot read \"%s\": %s\n", document.c_str(), std::strerror(errno));
        return 1;
    }
    if (!plugins_given) plugins = (std::filesystem::path(document).parent_path() / "plugins").string();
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

    BoxesToStderr boxes;
    DemoPlayerC demo;
    player::register_builtin_classes(demo.factory());
    demo.load_plugins(plugins.c_str());
    demo.init(nullptr, false);
    if (demo.load_document_file(document.c_str()) != 0) {
        std::fprintf(stderr, "velkaram render: cannot load \"%s\" (plugins from \"%s\")\n", document.c_str(),
                     plugins.c_str());
        return 1;
    }

    player::FrameRecorder recorder(demo, options);
    player::RenderProgress progress("velkaram render", stderr, player::RenderProgress::stream_is_terminal(stderr));
    recorder.set_progress(
        [&progress](int32_t index, int32_t total, int32_t time) { progress.frame_written(index, total, time); });
    const int result = recorder.record();
    progress.finish();
    if (!recorder.removed_files().empty())
        std::fprintf(stderr, "velkaram render: removed %zu frame_*.png files of an earlier render from %s\n",
                     recorder.removed_files().size(), options.out_dir.c_str());
    if (recorder.interrupted()) {
        std::fprintf(stderr, "velkaram render: interrupted: %s of %d written to %s, each of them complete\n",
                     player::frame_count_text(recorder.frames_written()).c_str(), int(recorder.frames_expected()),
                     options.out_dir.c_str());
        return player::kInterruptedExitCode;
    }
    if (result != 0) {
        if (!recorder.error().empty())
            std::fprintf(stderr, "velkaram render: %s\n", recorder.error().c_str());
        else
            std::fprintf(stderr, "velkaram render: the document could not be played\n");
        return 1;
    }
    std::fprintf(stderr, "velkaram render: wrote %s to %s\n", player::frame_count_text(recorder.frames_written()).c_str(),
                 options.out_dir.c_str());
    return 0;
}

}  // namespace velkaram
