/*
 * Runs `velkaram plot`: reads the arguments, loads the document with the built-in, plugin and
 * scene classes, and draws either the timeline or the parameter curves into a PlotCanvas. Checks
 * that need no document come first: option values, the picture's extension, the plugin folder, and
 * the music and input files. So these fail before anything is loaded. The scene's inspect report
 * then supplies the default time range and the data both layouts use; --from and --to are resolved
 * only after loading, because they may name markers. The plot is laid out, and for curves sampled,
 * before the canvas is opened, so a path that names nothing leaves no file behind.
 */
#include "velkaram/PlotCommand.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "demosystem/ClassFactoryC.h"
#include "document/LoadedDocument.h"
#include "model/SceneClasses.h"
#include "model/TimeSpec.h"
#include "player/BuiltinClasses.h"
#include "platform/Paths.h"
#include "player/MusicClock.h"
#include "ui/MessageBox.h"
#include "velkaram/DocumentInput.h"
#include "velkaram/InspectReport.h"
#include "velkaram/InspectText.h"
#include "velkaram/InstalledPlugins.h"
#include "velkaram/ParamPlot.h"
#include "velkaram/PlotCanvas.h"
#include "velkaram/TimelinePlot.h"
#include "velkaram/ToolCommand.h"

namespace velkaram {

namespace {

// Printed for --help; its option text states the defaults and the ranges that the parsing below
// enforces.
const char kUsage[] =
    "Usage: velkaram plot DOC|DESCRIPTION --timeline -o OUT [options]\n"
    "       velkaram plot DOC|DESCRIPTION --param PATH [--param PATH ...] -o OUT [options]\n"
    "\n"
    "Draws a demo as a picture, from the document as the player loads it (or from a\n"
    "JSON description, built in memory as 'velkaram build' builds it). OUT's extension\n"
    "picks the format: .png, .svg or .pdf.\n"
    "\n"
    "--timeline draws a row per layer: the layer's segment, and a lane per effect with\n"
    "a bar wherever a frame draws it; the markers as labelled lines; the beat and bar\n"
    "grid of the scene's tempo (four beats to a bar); times in m:ss and bars; and the\n"
    "music's waveform along the bottom (Ogg Vorbis music).\n"
    "\n"
    "--param PATH draws a parameter's value over scene time, one curve per component\n"
    "(x and y; red, green, blue and alpha), evaluated by the parameter as the effect\n"
    "reads it, at least once per pixel column. Keys are marked with their local time\n"
    "and value, their kind shown by their mark (diamond: smooth, triangle: linear,\n"
    "square: hold, ring: eased); beyond the first and last key the curve is dashed and\n"
    "follows the controller's before and after modes; grey shows where the effect is\n"
    "not drawn. PATH is LAYER/EFFECT/GROUP/PARAMETER, each part a name or an index as\n"
    "'velkaram inspect' shows them (\"Rings/ring 1/Transform/Position\", \"2/0/0/0\");\n"
    "write \\/ for a slash in a name. Give --param once per curve.\n"
    "\n"
    "Options:\n"
    "  -o, --out OUT   the picture to write (replaced when it exists; written under a\n"
    "                  temporary name first, so a failure leaves no half picture)\n"
    "  --from T        the first time shown (default 0)\n"
    "  --to T          the last time shown (default: the scene's length); T is ticks\n"
    "                  (\"4096\"), seconds (\"12.5s\"), minutes (\"0:48\") or a marker\n"
    "  --width N       the picture's width in pixels (default 1600 for the timeline,\n"
    "                  1400 for curves; 400 to 20000); the height follows the content\n"
    "  --music FILE    the music for the waveform (default: the file the document\n"
    "                  names, looked for as the player does from the current folder,\n"
    "                  then the same way from the input's folder)\n"
    "  --plugins DIR   the plugin folder (default: \"plugins\" beside the input, else\n"
    "                  the plugins installed with the tool); every library in it is\n"
    "                  loaded, and so runs its code\n"
    "  --help          show this text\n"
    "\n"
    "Exit codes: 0 the picture was written, 1 the input cannot be read or loaded, a\n"
    "PATH names nothing in it, or OUT cannot be written, 2 usage.\n";

// Forwards to the shared usage error report under the command name "plot".
int usage_error(const std::string& problem) { return velkaram::usage_error("plot", problem); }

// Exit code 1. The problem goes through printable_text because it can hold names from the document
// or the file system, which can be any bytes.
int failure(const std::string& problem) {
    std::fprintf(stderr, "velkaram plot: %s\n", printable_text(problem, false).c_str());
    return 1;
}

bool is_regular_file(const std::string& path) {
    std::error_code ec;
    // The error_code form makes a path that cannot be examined count as not a regular file,
    // instead of throwing.
    return std::filesystem::is_regular_file(path, ec);
}

// The music the document names, looked for as a render of the same input looks for it:
// in the input's folder, as named and then by its bare file name.
std::string find_music(const std::string& name, const std::string& input) {
    // The candidates come from the player's own lookup, relative to the input's folder. The first
    // that is a regular file wins, and an empty string means none was found.
    for (const std::string& path : player::music_file_candidates(name, platform::parent_folder(input)))
        if (is_regular_file(path)) return path;
    return {};
}

}  // namespace

int run_plot_command(int argc, char** argv) {
    std::string input, out, plugins, music;
    bool timeline = false, plugins_given = false;
    std::vector<std::string> params;
    TimeSpec from_spec, to_spec;
    bool has_from = false, has_to = false;
    int width = 0;
    // One pass over the arguments. Each option's value is checked as it is read, so the first bad
    // value ends the command with a usage error.
    for (ArgReader args(argc, argv); args.next();) {
        // Options are compared by their name, and positional words by their text.
        const std::string arg = args.is_option() ? args.name() : args.word();
        // Help wins even after other arguments; it prints to stdout and exits with 0.
        if (args.flag("--help") || args.flag("-h")) {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (args.flag("--timeline")) {
            timeline = true;
            continue;
        }
        if (args.is_option() && (arg == "-o" || arg == "--out" || arg == "--param" || arg == "--from" || arg == "--to" ||
                                 arg == "--width" || arg == "--music" || arg == "--plugins")) {
            // A null value means the option came last, with nothing after it.
            const char* given = args.value();
            if (!given) return usage_error(arg + " needs a value");
            const std::string value = given;
            std::string error;
            if (arg == "-o" || arg == "--out") {
                // A second -o is refused rather than replacing the first.
                if (!out.empty()) return usage_error("one picture at a time (" + arg + " given twice)");
                if (value.empty()) return usage_error(arg + " needs a file name");
                out = value;
            } else if (arg == "--param") {
                std::vector<std::string> parts;
                // Only the path's syntax is checked here, which gives a usage error. Whether the
                // path names a parameter is learnt after loading and gives exit code 1. The
                // original text is kept, not the split parts.
                if (!split_param_path(value, parts, error)) return usage_error(error);
                params.push_back(value);
            } else if (arg == "--from" || arg == "--to") {
                TimeSpec& spec = arg == "--from" ? from_spec : to_spec;
                // The spec is kept unresolved, because a marker name can only be looked up in the
                // loaded scene.
                if (!parse_time_spec(value.c_str(), spec, error)) return usage_error(arg + ": " + error);
                (arg == "--from" ? has_from : has_to) = true;
            } else if (arg == "--width") {
                char* end = nullptr;
                errno = 0;
                // strtol with end and errno catches an empty value, trailing characters such as
                // "1400px", overflow, and values outside 400 to 20000. Without --width, width
                // stays 0, which asks the layout for its default.
                const long w = std::strtol(value.c_str(), &end, 10);
                if (value.empty() || *end || errno || w < 400 || w > 20000)
                    return usage_error("--width takes a whole number of pixels from 400 to 20000, not \"" + value + "\"");
                width = int(w);
            } else if (arg == "--music") {
                if (value.empty()) return usage_error("--music needs a file name");
                music = value;
            } else {
                if (value.empty()) return usage_error("--plugins needs a folder");
                plugins = value;
                plugins_given = true;
            }
            continue;
        }
        // A leftover option is unknown; a bare word is the input, and only one input is allowed.
        if (args.is_option()) return usage_error("unknown option \"" + std::string(args.word()) + "\"");
        if (!input.empty()) return usage_error("one document at a time (\"" + input + "\" and \"" + arg + "\")");
        input = arg;
    }
    if (input.empty()) return usage_error("which document? (velkaram plot DOC --timeline -o OUT)");
    // True exactly when both or neither of --timeline and --param were given.
    if (timeline == !params.empty())
        return usage_error(timeline ? "--timeline and --param do not go together: one picture at a time"
                                    : "what to draw? give --timeline or --param PATH");
    if (out.empty()) return usage_error("-o OUT is required (a .png, .svg or .pdf file)");
    PlotCanvas::Format format;
    // The extension is checked here as well as in PlotCanvas::open, so a bad name is a usage error
    // found before the document is loaded.
    if (!PlotCanvas::format_of(out, format))
        return usage_error("-o " + out + ": the picture's name must end in .png, .svg or .pdf");
    std::error_code ec;
    if (plugins_given && !std::filesystem::is_directory(plugins, ec))
        return usage_error("--plugins " + plugins + ": not a folder");
    // A music file given outright must exist; music the document names is only noted when it is
    // missing.
    if (!music.empty() && !is_regular_file(music)) return failure("cannot read the music \"" + music + "\"");
    if (!is_regular_file(input)) {
        // Tells a missing input apart from one that exists but is a folder or another kind of
        // non-regular file.
        const bool exists = std::filesystem::exists(input, ec);
        return failure("cannot read \"" + input + "\": " + (exists ? "not a regular file" : "No such file or directory"));
    }
    // Without --plugins, default_plugin_folder gets the "plugins" folder beside the input as its
    // first choice.
    if (!plugins_given) plugins = default_plugin_folder((std::filesystem::path(input).parent_path() / "plugins").string());

    // Boxes that loading raises are lines on stderr: a tool never waits on a box.
    ui::ScopedMessageRecorder recorder([](const ui::MessageRecord& r) {
        std::fprintf(stderr, "%s: %s\n", printable_text(r.caption, false).c_str(), printable_text(r.text, true).c_str());
    });
    ClassFactoryC factory;
    player::register_builtin_classes(factory);
    // A plugin folder that is not there is skipped, which leaves only the built-in and scene
    // classes.
    if (std::filesystem::is_directory(plugins, ec)) factory.load_plugins(plugins.c_str());
    register_scene_classes(factory);

    std::vector<uint8_t> built;
    {
        std::string why;
        // Gets the document's bytes, read from the file or built from a JSON description, so they
        // can be loaded from memory.
        const bool read = read_document_input(factory, input, built, why);
        if (!read) return failure(why);
    }
    LoadedDocument loaded = load_document_memory(factory, built.data(), built.size());
    if (!loaded.loaded()) {
        // When loading fails, the loader's messages and boxes are printed before the one-line
        // failure, so the reason is visible.
        for (const std::string& m : loaded.messages()) std::fprintf(stderr, "%s\n", printable_text(m, true).c_str());
        for (const LoadBox& box : loaded.boxes())
            std::fprintf(stderr, "%s: %s\n", printable_text(box.caption, false).c_str(),
                         printable_text(box.text, true).c_str());
        return failure("cannot load \"" + input + "\" (plugins from \"" + plugins + "\")");
    }
    InspectReport report;
    // The report describes the scene (its length, layers, effects, where they are drawn, and
    // markers), which both plots are laid out from.
    report_document(report, loaded.scene(), loaded.files(), loaded.devices(), loaded.music(), {});
    DemoSceneC& scene = loaded.scene();
    // Refused as the render and the player refuse it: without a rate there is no time
    // to draw along, and seconds and beats would mean nothing.
    if (scene.get_tempo() <= 0 || scene.get_beat_division() <= 0)
        return failure("the document's tempo and beat division give its time no rate");

    // By default the picture runs from tick 0 to the scene's length.
    int32_t from = 0, to = report.scene.length;
    std::string error;
    if (has_from && !resolve_time_spec(from_spec, scene, from, error)) return usage_error("--from: " + error);
    if (has_to && !resolve_time_spec(to_spec, scene, to, error)) return usage_error("--to: " + error);
    // A zero length is an error only when neither bound was given; with --from or --to, the check
    // below decides.
    if (!has_from && !has_to && to <= 0) return failure("\"" + input + "\": the scene has no length to draw");
    // Example: --from 4096 on a scene 2048 ticks long leaves to at 2048, which is not after 4096,
    // so it is a usage error.
    if (to <= from)
        return usage_error("nothing to draw: the end (" + std::to_string(to) + " ticks) is not after the start (" +
                           std::to_string(from) + " ticks)");

    PlotCanvas canvas;
    if (timeline) {
        TimelinePlot plot = layout_timeline(report.scene, from, to, width);
        // The document's music is looked for only when --music was not given. A missing file
        // becomes a note on the picture rather than a failure.
        if (music.empty() && !loaded.music().empty()) {
            music = find_music(loaded.music(), input);
            if (music.empty()) plot.waveform.note = "the music \"" + loaded.music() + "\" is not there";
        } else if (music.empty()) {
            plot.waveform.note = "the document names no music";
        }
        // A waveform that cannot be read is only reported on stderr; the timeline is still drawn
        // without it.
        if (!music.empty() && !read_waveform(music, plot))
            std::fprintf(stderr, "velkaram plot: note: no waveform: %s\n", plot.waveform.note.c_str());
        if (!canvas.open(out, plot.width, plot.height, error)) return failure(error);
        draw_timeline(canvas.cr(), plot);
    } else {
        ParamPlot plot;
        // Sampled before the canvas opens, so an unknown path ends the command before any file is
        // created.
        if (!compute_param_plot(scene, report.scene, params, from, to, width, plot, error)) return failure(error);
        if (!canvas.open(out, plot.width, plot.height, error)) return failure(error);
        draw_param_plot(canvas.cr(), plot);
    }
    // The size is read before finish, for the closing message.
    const int w = canvas.width(), h = canvas.height();
    // true means an existing picture at OUT is replaced, as the usage text says.
    if (!canvas.finish(error, true)) return failure(error);
    std::fprintf(stderr, "velkaram plot: wrote %s (%dx%d)\n", out.c_str(), w, h);
    return 0;
}

}  // namespace velkaram
