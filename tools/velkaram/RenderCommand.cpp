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
#include "ui/MessageBox.h"

namespace velkaram {

namespace {

const char kUsage[] =
    "Usage: velkaram render DOC --out DIR --fps N [--frames K] [--from T] [--to T]\n"
    "                       [--size WxH] [--plugins DIR]\n"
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
    "  --out DIR           the folder for the pictures (made if missing; files of the\n"
    "                      same names are replaced)\n";

const char kUsageTail[] =
    "  --plugins DIR       the plugin folder (default: \"plugins\" beside DOC)\n"
    "  --help              show this text\n"
    "\n"
    "Progress goes to stderr, one line per frame. Messages the player would show in a\n"
    "box are written to stderr as \"caption: text\".\n"
    "\n"
    "Exit codes: 0 every frame was written, 1 the document cannot be loaded or\n"
    "rendered, 2 usage.\n";

void print_usage(FILE* out) {
    std::fputs(kUsage, out);
    std::fputs(player::render_options_help(), out);
    std::fputs(kUsageTail, out);
}

int usage_error(const std::string& message) {
    std::fprintf(stderr, "velkaram render: %s\n\n", message.c_str());
    print_usage(stderr);
    return 2;
}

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
    recorder.set_progress([](int32_t index, int32_t total, int32_t time) {
        std::fprintf(stderr, "velkaram render: frame %d of %d at %d ticks\n", int(index + 1), int(total), int(time));
    });
    const int result = recorder.record();
    if (result != 0) {
        if (!recorder.error().empty())
            std::fprintf(stderr, "velkaram render: %s\n", recorder.error().c_str());
        else
            std::fprintf(stderr, "velkaram render: the document could not be played\n");
        return 1;
    }
    std::fprintf(stderr, "velkaram render: wrote %d frames to %s\n", int(recorder.frames_written()),
                 options.out_dir.c_str());
    return 0;
}

}  // namespace velkaram
