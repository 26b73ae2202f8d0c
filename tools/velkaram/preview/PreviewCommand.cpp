/*
 * Parses the preview command's words into options, opens a display and a player, then hands over
 * to preview(), which builds the first version, loads it into the player and runs the player's
 * loop. A pre-pass first rewrites a bare --rocket into the --rocket=ADDRESS form, so ArgReader
 * always finds its value in the same word. While reading, the words after --tracks are gathered as
 * patterns until another option or the source. The rules between options are checked only once
 * every word has been read. In preview(), the hooks given to the player are lambdas that capture
 * its locals by reference, so they are valid only while demo.run() is running inside it.
 */
#include "velkaram/PreviewCommand.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "demosystem/GraphicsDeviceC.h"
#include "model/DemoSceneC.h"
#include "model/TimeSpec.h"
#include "platform/GLWindow.h"
#include "platform/Video.h"
#include "player/BuiltinClasses.h"
#include "player/DemoPlayerC.h"
#include "player/FrameRecorder.h"
#include "ui/MessageBox.h"
#include "velkaram/BuildCache.h"
#include "velkaram/BuildWorker.h"
#include "velkaram/Builder.h"
#include "velkaram/BuiltVersion.h"
#include "velkaram/InstalledPlugins.h"
#include "velkaram/PreviewKeys.h"
#include "velkaram/PreviewOverlay.h"
#include "velkaram/SourceWatcher.h"
#include "velkaram/StatusLines.h"
#include "velkaram/SyncLink.h"
#include "velkaram/ToolCommand.h"
#include "velkaram/VersionSwap.h"

namespace velkaram {

namespace fs = std::filesystem;

namespace {

// Printed whole to stdout by --help or -h, and the command then ends with 0.
const char kUsage[] =
    "Usage: velkaram preview SOURCE [--plugins DIR] [--from T] [--size WxH]\n"
    "                        [--windowed|--fullscreen] [--status]\n"
    "                        [--rocket [HOST:]PORT] [--rows-per-beat N] [--tracks PATTERN...]\n"
    "\n"
    "Plays SOURCE, a description (JSON, docs/velkaram-description.md, built in memory;\n"
    "nothing is written) or a demo document, in the player's window with its music,\n"
    "and keeps it current while you work: when SOURCE or a file it names (pictures,\n"
    "LightWave files, the music) is saved, the demo is built again beside the one\n"
    "playing and takes its place between two frames at the same demo time; the music\n"
    "plays on unless its own file changed. A mistake never stops the preview: the\n"
    "last good version plays on, and FILE:LINE: PATH: REASON shows over the picture\n"
    "and on stderr until a good build replaces it. At the end of the demo the last\n"
    "frame stays (paused); a seek or Home plays on. See docs/velkaram-preview.md.\n"
    "\n"
    "Keys:\n"
    "  Space               pause and resume (the music too)\n"
    "  Left, Right         seek one second back or on\n"
    "  Shift+Left, Right   seek one beat of the scene's tempo\n"
    "  Page Up, Page Down  jump to the previous or next marker\n"
    "  Home                back to the start\n"
    "  [  ]                set the loop's start or end at the current time\n"
    "  L                   loop on and off (the music loops with it)\n"
    "  Tab                 status line: time (m:ss.mmm), bar and beat, frame time,\n"
    "                      the layers active now\n"
    "  F                   full screen on and off\n"
    "  Ctrl+S              with --rocket: save every track as a .track file beside\n"
    "                      SOURCE and name the files in it (\"track_file\", an edit\n"
    "                      that keeps the rest of the file; never over edits the\n"
    "                      preview has not read yet), as the editor's Remote Export\n"
    "                      does\n"
    "  Esc                 quit\n"
    "\n"
    "Options:\n"
    "  --plugins DIR       the plugin folder (default: \"plugins\" beside SOURCE, else\n"
    "                      the plugins installed with the tool)\n"
    "  --from T            start at T: ticks (4096), seconds (12.5s), m:ss (0:48)\n"
    "                      or a marker's name\n"
    "  --size WxH          the window's size (default: the layout size)\n"
    "  --windowed          play in a window (the default)\n"
    "  --fullscreen        play full screen at the layout size (or --size)\n"
    "  --status            one JSON line per event on stdout (started, reloaded,\n"
    "                      error, seek, pause, loop, end, fullscreen, quit, and the\n"
    "                      sync_* lines of --rocket), for\n"
    "                      scripts and editors; docs/velkaram-preview.md\n"
    "  --rocket [HOST:]PORT\n"
    "                      follow a sync tracker's editor (Rocket) listening there\n"
    "                      (default 127.0.0.1:1338): parameters that are tracks take\n"
    "                      the editor's keys, its cursor seeks, Space in it pauses;\n"
    "                      while no editor answers the demo plays its own keys and\n"
    "                      the preview tries again every second; docs/velkaram-rocket.md\n"
    "  --rows-per-beat N   rows per beat of the scene's tempo (default 8)\n"
    "  --tracks PATTERN... make a track of every keyable parameter whose path\n"
    "                      LAYER/EFFECT/GROUP/PARAMETER (as plot --param) matches a\n"
    "                      shell pattern ('*/*/Attributes/*'); such a track is named\n"
    "                      LAYER:EFFECT.GROUP.PARAMETER\n"
    "  --help              show this text\n"
    "\n"
    "Exit codes: 0 after Esc or a close, 1 when SOURCE cannot be built or played\n"
    "the first time (or there is no display), 2 usage.\n";

// The message is given the command's name "preview", and the caller returns the result as its exit
// code.
int usage_error(const std::string& problem) { return velkaram::usage_error("preview", problem); }

struct PreviewOptions {
    std::string source;
    std::string plugins;
    // Tells an explicit folder, which must exist, from the default one, which is used only when it
    // happens to exist.
    bool plugins_given = false;
    std::optional<TimeSpec> from;
    // 0 means --size was not given; the code tests width > 0 before it uses either value.
    int32_t width = 0, height = 0;
    bool fullscreen = false;
    bool status = false;
    bool rocket = false;
    // Lets --rows-per-beat be refused without --rocket, since rows_per_beat alone cannot show that
    // it was given.
    bool rows_given = false;
    // Host, port, rows per beat and track patterns come from the options, and the source is added
    // after parsing. The whole struct goes to SyncLink.
    SyncLink::Options sync;
};


// Plays the source in `demo` until Esc or a close, rebuilding it in the background as
// it is saved. 0, or the exit code after the message.
int preview(const PreviewOptions& options, DemoPlayerC& demo) {
    // Each object here takes references to those declared above it. Locals are destroyed in
    // reverse order, so none outlives what it was given.
    BuildCache cache;
    StatusLines status(options.status, demo);
    PreviewOverlay overlay(demo);
    SourceWatcher watcher;
    Builder builder(demo.factory(), options.source);
    BuildWorker worker(builder, watcher);
    VersionSwap swap(demo, worker, status, overlay, options.source);
    PreviewKeys keys(demo, status, overlay, options.width, options.height);
    // Present only with --rocket, and each hook tests it before it forwards anything.
    std::optional<SyncLink> link;
    if (options.rocket) link.emplace(demo, status, options.sync);

    // The first version: built like every other, then loaded again into the player's
    // own roots from the same bytes, so that the first run is the player's ordinary one.
    // Only what it names and its music stay; its own document goes before the run.
    NamedFiles first_named;
    std::string first_music;
    // Stays 0 without --from, and the first frame seeks only when it is above 0, so --from 0 costs
    // no seek.
    int32_t from_ticks = 0;
    {
        BuiltVersion first;
        builder.build(first);
        // A first version that fails to build ends the command with 1 before any window runs,
        // unlike later failures, which only show over the picture.
        if (!first.ok) {
            std::fprintf(stderr, "%s\n", first.error_line().c_str());
            // A script that follows the status lines learns why, and that it is over.
            status.write(StatusLines::error_status(first));
            status.write({{"event", "quit"}});
            return 1;
        }
        first_named = first.named;
        first_music = first.music;
        swap.take_notes(first);
        // A nonzero result means the document did not load. This also ends the command with 1, and
        // no rebuild is ever started.
        if (demo.load_document(builder.bytes().data(), uint32_t(builder.bytes().size())) != 0) {
            std::fprintf(stderr, "velkaram preview: %s: the document did not load\n", options.source.c_str());
            return 1;
        }
        // The music found here, or none: the player is not to look for it again elsewhere.
        demo.set_music_file(first_music);
        BuildCache::sweep();
        // resolve_time_spec needs the loaded scene (a marker's name, the tempo), so --from can
        // only be resolved here. A bad value is still reported as a usage error.
        if (options.from) {
            std::string why;
            if (!resolve_time_spec(*options.from, *demo.scene(), from_ticks, why))
                return usage_error("--from " + options.from->text + ": " + why);
        }
    }

    // Watching and background building start only now, from the files and the music the first
    // version named.
    watcher.say_unavailable();
    watcher.watch(first_named);
    worker.start(first_music);
    // At the end of the demo the last frame stays, paused, as the usage text says.
    demo.transport().set_hold_at_end(true);
    // The --from seek and the started line wait for the first frame, inside run(). This flag makes
    // them happen once.
    bool started = false;
    // Each frame runs in this order: the overlay's frame timing, then the transport's status
    // events, then a possible swap, then the sync link with the swap count.
    demo.set_frame_hook([&](GraphicsDeviceC& d) {
        overlay.frame_begins();
        if (!started) {
            started = true;
            if (from_ticks > 0) demo.transport().seek(from_ticks);
            StatusLines::json line{{"event", "started"},
                                   {"format_version", 1},
                                   {"source", options.source},
                                   {"length", demo.scene()->get_length()}};
            StatusLines::music_fields(line, first_music, swap.music_note());
            status.write(status.time_fields(line));
        }
        status.transport_events();
        swap.between_frames(d);
        if (link) link->frame(swap.swaps());
    });
    // The keys see each message first, and the sync link then sees the same message.
    demo.set_message_hook([&](const platform::WindowMessage& m, GraphicsDeviceC& d) {
        keys.on_message(m, d);
        if (link) link->on_message(m);
    });
    // A version that cannot draw (a shader the driver refuses) is a mistake like one
    // that does not build: said over the picture, never the end of the preview.
    demo.set_draw_failure_hook(
        [&](const std::exception_ptr& failure, GraphicsDeviceC&, int32_t) { swap.draw_failed(failure); });
    // The overlay is given the loop state so that its status line can mark the loop.
    demo.set_overlay([&](GraphicsDeviceC& d, int32_t t) { overlay.draw(d, t, keys.loop_on()); });
    demo.set_frame_observer([&](GraphicsDeviceC&, int32_t) { swap.after_frame(); });
    // Versions built but not swapped in may share device resources (an imported
    // scene) with the one playing: they go while its context is current, before the
    // run frees the document.
    demo.set_end_hook([&](GraphicsDeviceC&) {
        // The worker stops before its pending versions are dropped, so that no version is added
        // after the drop.
        worker.stop();
        worker.drop_pending();
    });
    const int result = demo.run();
    // The worker is stopped here as well, so it is stopped on return whether or not the end hook
    // ran.
    worker.stop();
    status.write({{"event", "quit"}});
    // Every nonzero result from the run is reported as exit code 1.
    return result == 0 ? 0 : 1;
}

}  // namespace

int run_preview_command(int argc, char** argv) {
    PreviewOptions o;
    // Used only to refuse --windowed together with --fullscreen; a window is the default anyway.
    bool windowed = false;
    // True right after --tracks. The non-option words that follow are then patterns, until another
    // option appears.
    bool collecting_patterns = false;
    // The error_code overload of is_regular_file reports a failure here instead of throwing.
    std::error_code exists_error;
    // --rocket may leave its address out: when the word after it is none, it takes
    // the default one, and that word is read as what it is.
    std::vector<std::string> words(argv, argv + argc);
    for (size_t i = 1; i < words.size(); ++i) {
        if (words[i] == "--") break;
        // Scratch values: only whether the next word parses as an address counts here.
        std::string host, why;
        uint16_t port = 0;
        if (words[i] == "--rocket" &&
            (i + 1 == words.size() || !SyncClient::parse_address(words[i + 1], host, port, why)))
            words[i] = "--rocket=127.0.0.1:" + std::to_string(sync_wire::kDefaultPort);
    }
    // The pointers point into the strings held by words, which must stay alive and unchanged while
    // ArgReader reads them.
    std::vector<char*> word_pointers;
    for (std::string& w : words) word_pointers.push_back(w.data());
    argc = int(word_pointers.size());
    argv = word_pointers.data();
    for (ArgReader args(argc, argv); args.next();) {
        const std::string arg = args.is_option() ? args.name() : args.word();
        if (!args.is_option() && collecting_patterns && !(o.source.empty() && fs::is_regular_file(arg, exists_error))) {
            o.sync.patterns.push_back(arg);
            continue;
        }
        // Any option, or a word taken as the source, ends the pattern list.
        collecting_patterns = false;
        if (args.flag("--help") || args.flag("-h")) {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (args.flag("--status")) {
            o.status = true;
        } else if (args.flag("--windowed")) {
            // The two flags are refused together in either order, and each check sees only the
            // words read before it.
            if (o.fullscreen) return usage_error("--windowed and --fullscreen do not go together");
            windowed = true;
        } else if (args.flag("--fullscreen")) {
            if (windowed) return usage_error("--windowed and --fullscreen do not go together");
            o.fullscreen = true;
        } else if (args.option("--plugins") || args.option("--from") || args.option("--size")) {
            const char* value = args.value();
            if (!value || !*value) return usage_error(arg + " needs a value");
            std::string error;
            if (arg == "--plugins") {
                o.plugins = value;
                o.plugins_given = true;
            } else if (arg == "--from") {
                TimeSpec spec;
                if (!parse_time_spec(value, spec, error)) return usage_error("--from " + std::string(value) + ": " + error);
                o.from = spec;
            } else {
                // --size is parsed by the player's own parser, and only the width and height are
                // kept.
                player::RenderOptions size;
                if (!player::parse_render_option("--size", value, size, error)) return usage_error(error);
                o.width = size.width;
                o.height = size.height;
            }
        } else if (args.option("--rocket")) {
            o.rocket = true;
            // Thanks to the pre-pass, a bare --rocket arrives here already carrying the default
            // address.
            const char* value = args.value();
            std::string why;
            if (!value || !SyncClient::parse_address(value, o.sync.host, o.sync.port, why))
                return usage_error("--rocket " + std::string(value ? value : "") + ": " + why);
        } else if (args.option("--rows-per-beat")) {
            const char* value = args.value();
            char* end = nullptr;
            // The number must be read whole: a trailing character ("8x") sets *end, and values
            // outside 1 to 4096 are refused.
            const long n = value ? std::strtol(value, &end, 10) : 0;
            if (!value || !*value || *end || n < 1 || n > 4096)
                return usage_error("--rows-per-beat needs a whole number from 1 to 4096");
            o.sync.rows_per_beat = int(n);
            o.rows_given = true;
        } else if (args.flag("--tracks")) {
            collecting_patterns = true;
        } else if (args.is_option()) {
            return usage_error("unknown option \"" + std::string(args.word()) + "\"");
        } else if (o.source.empty()) {
            o.source = arg;
        } else {
            return usage_error("one source at a time (\"" + o.source + "\" and \"" + arg + "\")");
        }
    }
    // These checks run after every word has been read, because the options may come in any order.
    if (o.source.empty()) return usage_error("which description or document? (velkaram preview SOURCE)");
    // When both are given without --rocket, the message names --rows-per-beat.
    if (!o.rocket && (o.rows_given || !o.sync.patterns.empty()))
        return usage_error(std::string(o.rows_given ? "--rows-per-beat" : "--tracks") + " goes with --rocket");
    if (collecting_patterns && o.sync.patterns.empty()) return usage_error("--tracks needs at least one PATTERN");
    // SyncLink is given the source path as well.
    o.sync.source = o.source;
    std::error_code ec;
    // Only a folder that was asked for must exist. The default is passed to load_plugins only when
    // it is a folder.
    if (o.plugins_given && !fs::is_directory(o.plugins, ec)) return usage_error("--plugins " + o.plugins + ": not a folder");
    if (!o.plugins_given) {
        // "demos/a.json" gives "demos/plugins". A bare "a.json" has an empty parent, so the name
        // is "plugins" in the working folder, and default_plugin_folder decides from there.
        const fs::path beside = fs::path(o.source).parent_path();
        o.plugins = default_plugin_folder((beside.empty() ? fs::path("plugins") : beside / "plugins").string());
    }
    std::string bytes, why;
    // An unreadable SOURCE is reported with exit 1 before any display opens.
    if (!read_file(o.source, bytes, why)) {
        std::fprintf(stderr, "velkaram preview: %s: cannot read the file: %s\n", o.source.c_str(), why.c_str());
        return 1;
    }
    std::string error;
    // Without a display the preview cannot run, and this also ends with 1.
    if (!platform::open_video(&error)) {
        std::fprintf(stderr, "velkaram preview: the preview needs a display: %s\n", error.c_str());
        return 1;
    }
    // The render size is checked only when --size gave one.
    if (o.width > 0 && !player::check_render_size(o.width, o.height, error)) {
        std::fprintf(stderr, "velkaram preview: %s\n", error.c_str());
        return 1;
    }

    // The player's boxes go to stderr (a build's own boxes go with its result): a
    // preview never waits for somebody to close a box.
    ui::ScopedMessageRecorder boxes(ui::boxes_to_stderr());
    DemoPlayerC demo;
    // The built-in classes go into the factory before plugins load and before the Builder in
    // preview() builds with it.
    player::register_builtin_classes(demo.factory());
    if (fs::is_directory(o.plugins, ec)) demo.load_plugins(o.plugins.c_str());
    demo.init(nullptr, o.fullscreen);
    // An asked-for size sets both the window and the rendering resolution.
    if (o.width > 0) {
        demo.set_window_size(o.width, o.height);
        demo.set_resolution(o.width, o.height);
    }
    return preview(o, demo);
}

}  // namespace velkaram
