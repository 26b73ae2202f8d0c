/*
 * Runs the tracks command: show prints the keys of .track files, and export samples document
 * parameters into .track files. run_tracks_command sorts the command line into an action, operands
 * and option values, then hands them to show or export_tracks. export_tracks loads the document
 * through one factory holding the built-in classes, any plugins and the scene classes, and
 * resolves each --param path. It then steps the scene's rows from the parameter's first key to its
 * last, samples the parameter at each row's time and writes one file per channel. A file or
 * parameter that fails is reported and sets the result to 1, while the rest still go on.
 */
#include "velkaram/TracksCommand.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "demosystem/ClassFactoryC.h"
#include "document/LoadedDocument.h"
#include "model/AnimCurveC.h"
#include "model/AnimKeyC.h"
#include "model/ColorParamC.h"
#include "model/DemoLayerC.h"
#include "model/DemoEffectC.h"
#include "model/DemoSceneC.h"
#include "model/FloatParamC.h"
#include "model/IntParamC.h"
#include "model/ParamGroupBaseC.h"
#include "model/ParameterC.h"
#include "model/SceneClasses.h"
#include "model/Vector2ParamC.h"
#include "player/BuiltinClasses.h"
#include "ui/MessageBox.h"
#include "velkaram/DocumentInput.h"
#include "velkaram/InspectText.h"
#include "velkaram/ParamPath.h"
#include "velkaram/TrackBaking.h"
#include "velkaram/TrackFile.h"
#include "velkaram/ToolCommand.h"

namespace velkaram {

namespace {

namespace fs = std::filesystem;

const char kUsage[] =
    "Usage: velkaram tracks show FILE.track...\n"
    "       velkaram tracks export DOC --param PATH... -o DIR [--rows-per-beat N]\n"
    "                              [--base NAME] [--plugins DIR]\n"
    "\n"
    "A sync tracker's (Rocket's) binary .track files, one track each: a key count,\n"
    "then row, value and interpolation (0 step, 1 linear, 2 smooth, 3 ramp) per key.\n"
    "See docs/velkaram-rocket.md.\n"
    "\n"
    "show    prints each file's keys: row, value (the float exactly, as the shortest\n"
    "        decimal that reads back to it) and interpolation.\n"
    "export  writes the parameters PATH (LAYER/EFFECT/GROUP/PARAMETER, names or\n"
    "        indexes, as velkaram inspect shows them and plot --param takes them) of\n"
    "        the document or description DOC as .track files in DIR, so that the demo\n"
    "        opens in the tracker's editor: a key at every whole row from the\n"
    "        parameter's first key to its last holding its value there, stepped where\n"
    "        the parameter holds and linear elsewhere; a parameter without keys gets\n"
    "        one key at row 0. Tracks are named LAYER:EFFECT.GROUP.PARAMETER (with\n"
    "        .x .y for a vector, .r .g .b .a for a colour), as preview --tracks names\n"
    "        them, and the files BASE_NAME.track in the tracker's naming.\n"
    "\n"
    "Options:\n"
    "  --param PATH        a parameter to export (repeat it, or give several PATHs)\n"
    "  -o, --output DIR    the folder to write to (made when missing)\n"
    "  --rows-per-beat N   rows per beat of the scene's tempo (default 8)\n"
    "  --base NAME         the files' prefix, the tracker's device base (default \"sync\")\n"
    "  --plugins DIR       the plugin folder (default: \"plugins\" beside DOC)\n"
    "  --help              show this text\n"
    "\n"
    "Exit codes: 0 done, 1 a file or document cannot be read or written, 2 usage.\n";

int usage(const std::string& problem) { return velkaram::usage_error("tracks", problem); }

std::string shortest(float f) {
    char text[64];
    // Tries 6, 7, 8, then 9 significant digits and keeps the first text that reads back to the
    // same float; 9 always suffices for a float. For 0.1f, "%.6g" already gives "0.1".
    for (int digits = 6; digits <= 9; ++digits) {
        std::snprintf(text, sizeof text, "%.*g", digits, double(f));
        // NaN never compares equal to itself, so it stops at the first try.
        if (std::strtof(text, nullptr) == f || std::isnan(f)) break;
    }
    return text;
}

int show(const std::vector<std::string>& files) {
    if (files.empty()) return usage("which .track files? (velkaram tracks show FILE.track...)");
    int result = 0;
    for (const std::string& file : files) {
        std::vector<SyncKey> keys;
        std::string why;
        // A file that cannot be read is reported, the rest are still shown, and the result becomes
        // 1.
        if (!read_track_file(file, keys, why)) {
            std::fprintf(stderr, "velkaram tracks: %s: %s\n", file.c_str(), why.c_str());
            result = 1;
            continue;
        }
        std::printf("%s: %zu key%s\n", file.c_str(), keys.size(), keys.size() == 1 ? "" : "s");
        for (const SyncKey& k : keys)
            std::printf("  %10d  %-16s %s\n", k.row, shortest(k.value).c_str(), sync_key_type_name(k.type));
    }
    return result;
}

// Whether the model holds its value from `time` on (a hold key starts the segment).
bool holds_at(AnimCurveC* curve, int32_t time) {
    // at ends as the last key, in index order, whose time is not after time; before every key it
    // stays null, and nothing holds.
    AnimKeyC* at = nullptr;
    for (int i = 0; i < curve->key_count(); ++i)
        if (curve->key_at(i)->time() <= time) at = curve->key_at(i);
    return at && (at->flags() & AnimKeyC::kHold);
}

int export_tracks(const std::string& input, const std::vector<std::string>& params, const std::string& out,
                  int rows_per_beat, const std::string& base, std::string plugins, bool plugins_given) {
    std::error_code ec;
    if (input.empty()) return usage("which document? (velkaram tracks export DOC --param PATH -o DIR)");
    if (params.empty()) return usage("export needs at least one --param PATH");
    if (out.empty()) return usage("export needs -o DIR");
    // Without --plugins the folder is "plugins" beside the document.
    if (!plugins_given) plugins = (fs::path(input).parent_path() / "plugins").string();
    // The callback prints each recorded message to stderr as caption and text.
    ui::ScopedMessageRecorder recorder([](const ui::MessageRecord& r) {
        std::fprintf(stderr, "%s: %s\n", printable_text(r.caption, false).c_str(), printable_text(r.text, true).c_str());
    });
    ClassFactoryC factory;
    player::register_builtin_classes(factory);
    // A plugin folder that does not exist is passed over without an error.
    if (fs::is_directory(plugins, ec)) factory.load_plugins(plugins.c_str());
    register_scene_classes(factory);
    std::vector<uint8_t> built;
    std::string why;
    if (!read_document_input(factory, input, built, why)) {
        std::fprintf(stderr, "velkaram tracks: %s\n", why.c_str());
        return 1;
    }
    LoadedDocument loaded = load_document_memory(factory, built.data(), built.size());
    if (!loaded.loaded()) {
        for (const std::string& m : loaded.messages()) std::fprintf(stderr, "%s\n", printable_text(m, true).c_str());
        std::fprintf(stderr, "velkaram tracks: cannot load \"%s\" (plugins from \"%s\")\n", input.c_str(), plugins.c_str());
        return 1;
    }
    DemoSceneC& scene = loaded.scene();
    // A division of 0 or below would make ticks_per_row zero or negative, and the key times are
    // divided by it below.
    if (scene.get_beat_division() <= 0) {
        std::fprintf(stderr, "velkaram tracks: the document's beat division gives its rows no length\n");
        return 1;
    }
    // A beat division of 4 with 8 rows per beat gives 256 x 4 / 8 = 128 ticks per row.
    const double ticks_per_row = 256.0 * double(scene.get_beat_division()) / double(rows_per_beat);
    // Whether the folder was just made or was already there, is_directory decides if it can be
    // used.
    fs::create_directories(out, ec);
    if (!fs::is_directory(out, ec)) {
        std::fprintf(stderr, "velkaram tracks: %s: cannot make the folder\n", out.c_str());
        return 1;
    }
    int result = 0;
    for (const std::string& text : params) {
        ParamPath path;
        // A path that does not resolve is reported, and the other parameters are still exported.
        if (!resolve_param_path(scene, text, path, why)) {
            std::fprintf(stderr, "velkaram tracks: %s\n", why.c_str());
            result = 1;
            continue;
        }
        ParameterC* p = path.parameter;
        DemoLayerC* layer = scene.layer_at(path.layer);
        // A layer or effect without a name is named by its index.
        const std::vector<std::string> parts{layer->get_name() && *layer->get_name() ? layer->get_name() : std::to_string(path.layer),
                                             path.effect_object->get_name() && *path.effect_object->get_name()
                                                 ? path.effect_object->get_name()
                                                 : std::to_string(path.effect),
                                             path.effect_object->group_at(path.group)->get_name(), p->get_name()};
        // The layer part keeps its own ':', while any ':' in the later parts becomes '_' and they
        // are joined by '.': layer "Intro", effect "Fx:1", group "Main", parameter "Size" give
        // "Intro:Fx_1.Main.Size".
        std::string name = parts[0] + ":";
        for (size_t i = 1; i < parts.size(); ++i) {
            std::string part = parts[i];
            for (char& c : part)
                if (c == ':') c = '_';
            name += (i > 1 ? "." : "") + part;
        }
        const std::vector<std::string> names = track_channel_names(p, name);
        AnimCurveC* curve = p->get_controller();
        if (names.empty() || !curve) {
            std::fprintf(stderr, "velkaram tracks: %s: this kind of parameter has no keys a track could hold\n", text.c_str());
            result = 1;
            continue;
        }
        // The rows the keys span, in scene time.
        int64_t first = 0, last = 0;
        // An unanimated parameter, or one without keys, keeps first = last = 0 and gets one key at
        // row 0.
        if (p->is_animated() && curve->key_count() > 0) {
            // Key times are shifted by path.offset into scene time, and the rows from the first
            // whole row at or after the first key to the last at or before the last key are taken.
            // At 128 ticks per row, keys at 100 and 1000 give rows 1 to 7; keys at 100 and 120
            // give 1 and 0, and last is raised to 1.
            first = int64_t(std::ceil(double(curve->first_key_time() + path.offset) / ticks_per_row));
            last = int64_t(std::floor(double(curve->last_key_time() + path.offset) / ticks_per_row));
            if (last < first) last = first;
        }
        // Rows must fit the tracker's int32, and at most four million rows are written.
        if (last - first > 4'000'000 || first < INT32_MIN || last > INT32_MAX) {
            std::fprintf(stderr, "velkaram tracks: %s: the keys span too many rows\n", text.c_str());
            result = 1;
            continue;
        }
        std::vector<std::vector<SyncKey>> keys(names.size());
        for (int64_t r = first; r <= last; ++r) {
            // The row's tick in scene time is rounded, then shifted back by the offset into the
            // parameter's own time.
            const int32_t time = int32_t(std::llround(double(r) * ticks_per_row) - path.offset);
            float v[4] = {};
            parameter_values(p, time, v);
            // The last row is a step, so the track keeps its final value from there on; any other
            // row is stepped where the model holds from that time, and linear otherwise.
            const uint8_t type = holds_at(curve, time) || r == last ? SyncKey::kStep : SyncKey::kLinear;
            // Each channel has its own key list: only a step after a step of equal value is left
            // out (compared with ==, so 0.0 equals -0.0), and a linear key is never left out.
            for (size_t c = 0; c < names.size(); ++c) {
                std::vector<SyncKey>& k = keys[c];
                // A held value adds nothing to the step before it.
                if (!k.empty() && k.back().type == SyncKey::kStep && type == SyncKey::kStep && k.back().value == v[c]) continue;
                k.push_back(SyncKey{int32_t(r), v[c], type});
            }
        }
        for (size_t c = 0; c < names.size(); ++c) {
            // Base "sync" and track "Intro:Fx_1.Main.Size" give
            // "sync_Intro-3AFx_1.Main.Size.track" in DIR.
            const std::string file = (fs::path(out) / track_file_name(base, names[c])).string();
            // A failed write is reported, and the next channel is still written.
            if (!write_track_file(file, keys[c], why)) {
                std::fprintf(stderr, "velkaram tracks: %s: %s\n", file.c_str(), why.c_str());
                result = 1;
                continue;
            }
            std::printf("%s: %s, %zu key%s\n", file.c_str(), names[c].c_str(), keys[c].size(), keys[c].size() == 1 ? "" : "s");
        }
    }
    return result;
}

}  // namespace

int run_tracks_command(int argc, char** argv) {
    std::string action, input, out, base = "sync", plugins;
    std::vector<std::string> operands, params;
    int rows_per_beat = kDefaultRowsPerBeat;
    bool plugins_given = false, in_params = false;
    for (ArgReader args(argc, argv); args.next();) {
        if (args.flag("--help") || args.flag("-h")) {
            std::fputs(kUsage, stdout);
            return 0;
        }
        // The first word is the action; words straight after a --param value are more paths, so
        // "--param A B" exports both, and any other word is an operand.
        if (!args.is_option()) {
            if (action.empty())
                action = args.word();
            else if (in_params)
                params.push_back(args.word());
            else
                operands.push_back(args.word());
            continue;
        }
        // Any option ends a run of --param paths.
        in_params = false;
        const std::string name = args.name();
        if (args.option("--param") || args.option("-o") || args.option("--output") || args.option("--rows-per-beat") ||
            args.option("--base") || args.option("--plugins")) {
            const char* value = args.value();
            // An empty value counts as missing, for every option that takes one.
            if (!value || !*value) return usage(name + " needs a value");
            if (name == "--param") {
                params.push_back(value);
                in_params = true;
            } else if (name == "-o" || name == "--output") {
                out = value;
            } else if (name == "--rows-per-beat") {
                char* end = nullptr;
                const long n = std::strtol(value, &end, 10);
                // strtol stops at the first non-digit, and *end catches text after the number, as
                // in "8x"; only 1 to 4096 is taken.
                if (*end || n < 1 || n > 4096) return usage("--rows-per-beat needs a whole number from 1 to 4096");
                rows_per_beat = int(n);
            } else if (name == "--base") {
                base = value;
            } else {
                plugins = value;
                plugins_given = true;
            }
        } else {
            return usage("unknown option \"" + std::string(args.word()) + "\"");
        }
    }
    if (action == "show") {
        // show refuses export's --param and -o rather than ignoring them.
        if (!params.empty() || !out.empty()) return usage("show takes only .track files");
        return show(operands);
    }
    if (action == "export") {
        // With no operand the document is passed on as empty, and export_tracks reports that as a
        // usage error.
        if (operands.size() > 1) return usage("one document at a time");
        return export_tracks(operands.empty() ? "" : operands[0], params, out, rows_per_beat, base, plugins,
                             plugins_given);
    }
    if (action.empty()) return usage("show or export? (velkaram tracks show FILE.track, velkaram tracks export DOC ...)");
    return usage("unknown action \"" + action + "\" (show, export)");
}

}  // namespace velkaram
