#include "velkaram/InspectCommand.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "demosystem/ClassFactoryC.h"
#include "document/LoadedDocument.h"
#include "model/SceneClasses.h"
#include "model/TimeSpec.h"
#include "player/BuiltinClasses.h"
#include "support/RuntimeException.h"
#include "ui/MessageBox.h"
#include "velkaram/DocumentInput.h"
#include "velkaram/InspectJson.h"
#include "velkaram/InspectReport.h"
#include "velkaram/InspectText.h"
#include "velkaram/InstalledPlugins.h"
#include "velkaram/ToolCommand.h"

namespace velkaram {

namespace {

const char kUsage[] =
    "Usage: velkaram inspect DOC [--json] [--at T1,T2,...] [--plugins DIR]\n"
    "\n"
    "Loads a demo document the way the player does (the built-in classes, then every\n"
    "plugin library in the plugin folder, then the document loader; no window is\n"
    "opened) and prints what it holds: the scene with its markers, layers and their\n"
    "time segments, effects with their parameter groups, parameters and keys, the file\n"
    "list, the music name, the devices, the load messages and any message boxes the\n"
    "load raised. Times in the report are in ticks.\n"
    "\n"
    "Options:\n"
    "  --json          print the report as JSON (format: docs/velkaram-inspect.md)\n"
    "  --at T1,T2,...  for each time T: every parameter's value at its effect's local\n"
    "                  time, and the effects a frame at T draws, in drawing order, with\n"
    "                  their local times; may be given more than once. T is ticks\n"
    "                  (4096), seconds (12.5s), minutes and seconds (0:48.250) or the\n"
    "                  name of one of the document's markers\n"
    "  --plugins DIR   the plugin folder (default: the folder \"plugins\" beside DOC,\n"
    "                  else the plugins installed with the tool); every library in\n"
    "                  it is loaded, and so runs its code\n"
    "  --help          show this text\n"
    "\n"
    "Exit codes: 0 the document loaded, 1 it did not load or cannot be read (the load\n"
    "messages and the boxes go to stderr), 2 usage.\n";

int usage_error(const std::string& problem) { return velkaram::usage_error("inspect", problem); }

// Appends the comma-separated times of `text`; false with the reason when one is not a
// time (ticks, seconds, m:ss or a marker name, resolved once the document is loaded).
bool parse_times(const char* text, std::vector<TimeSpec>& times, std::string& error) {
    const std::string s = text;
    size_t start = 0;
    for (;;) {
        const size_t comma = s.find(',', start);
        const std::string piece = s.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        TimeSpec spec;
        if (!parse_time_spec(piece.c_str(), spec, error)) return false;
        times.push_back(spec);
        if (comma == std::string::npos) return true;
        start = comma + 1;
    }
}

const char* icon_name(ui::Icon icon) {
    switch (icon) {
        case ui::Icon::kError:
            return "error";
        case ui::Icon::kWarning:
            return "warning";
        case ui::Icon::kInformation:
            return "information";
        case ui::Icon::kNone:
            break;
    }
    return "none";
}

// Shows the text with its later lines indented under the first.
std::string indented(const std::string& text, const char* indent) {
    std::string s = printable_text(text, true);
    while (!s.empty() && s.back() == '\n') s.pop_back();
    std::string out;
    for (char c : s) {
        out += c;
        if (c == '\n') out += indent;
    }
    return out;
}

// Loads the document and fills the report. The document goes before the factory,
// which frees the plugin libraries that its objects' code lives in.
void load_and_report(const std::string& doc, const std::vector<TimeSpec>& specs, InspectReport& report,
                     std::string& input_error, std::string& time_error) {
    // Boxes become part of the report; none is shown, with or without a display. The
    // loader hands its own over with the document; a box that an object's code shows
    // while it loads goes through the message box call, and is taken from there. The
    // loader raises its boxes after every object has loaded, so they come last.
    ui::ScopedMessageRecorder recorder([&report](const ui::MessageRecord& box) {
        report.boxes.push_back(BoxReport{box.caption, box.text, icon_name(box.icon)});
    });
    ClassFactoryC factory;
    player::register_builtin_classes(factory);
    if (report.plugin_folder_found) factory.load_plugins(report.plugin_folder.c_str());
    register_scene_classes(factory);
    report.classes = report_classes(factory);

    // A description is built in memory first; it stops here when it does not build.
    std::vector<uint8_t> bytes;
    bool described = false;
    const bool read = read_document_input(factory, doc, bytes, input_error, &described);
    if (!read) return;
    LoadedDocument loaded = described ? load_document_memory(factory, bytes.data(), bytes.size())
                                      : load_document_file(factory, doc.c_str());
    report.result = loaded.result();
    report.loaded = loaded.loaded();
    report.messages = loaded.messages();
    for (const LoadBox& box : loaded.boxes()) report.boxes.push_back(BoxReport{box.caption, box.text, "error"});
    if (!report.loaded) return;
    std::vector<int32_t> times;
    for (const TimeSpec& spec : specs) {
        int32_t ticks = 0;
        if (!resolve_time_spec(spec, loaded.scene(), ticks, time_error)) return;
        times.push_back(ticks);
    }
    report_document(report, loaded.scene(), loaded.files(), loaded.devices(), loaded.music(), times);
}

}  // namespace

int run_inspect_command(int argc, char** argv) {
    const char* doc = nullptr;
    const char* plugins = nullptr;
    bool json = false;
    std::vector<TimeSpec> times;
    for (ArgReader args(argc, argv); args.next();) {
        const char* arg = args.word();
        if (args.flag("--help") || args.flag("-h")) {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (args.flag("--json")) {
            json = true;
        } else if (args.option("--at")) {
            const char* value = args.value();
            if (!value) return usage_error("--at needs a list of times");
            std::string why;
            if (!parse_times(value, times, why)) return usage_error("--at: " + why);
        } else if (args.option("--plugins")) {
            const char* value = args.value();
            if (!value || !*value) return usage_error("--plugins needs a folder");
            if (plugins) return usage_error("--plugins given more than once");
            plugins = value;
        } else if (args.is_option()) {
            return usage_error(std::string("unknown option \"") + arg + "\"");
        } else if (doc) {
            return usage_error("more than one DOC given");
        } else {
            doc = arg;
        }
    }
    if (!doc) return usage_error("no DOC given");

    namespace fs = std::filesystem;
    std::error_code ec;
    if (plugins && !fs::is_directory(plugins, ec))
        return usage_error(std::string("--plugins ") + plugins + ": not a folder");
    // A document must be a regular file: the reader would wait forever on a pipe.
    const fs::file_status status = fs::status(doc, ec);
    if (!fs::exists(status) || !fs::is_regular_file(status)) {
        const std::string why = !fs::exists(status) ? (ec ? ec.message() : std::string("No such file or directory"))
                                                     : std::string("not a regular file");
        std::fprintf(stderr, "velkaram inspect: %s: cannot read the file: %s\n", doc, why.c_str());
        return 1;
    }

    InspectReport report;
    report.file = doc;
    if (plugins) {
        report.plugin_folder = plugins;
    } else {
        const fs::path beside = fs::path(doc).parent_path();
        report.plugin_folder = default_plugin_folder((beside.empty() ? fs::path("plugins") : beside / "plugins").string());
    }
    report.plugin_folder_found = fs::is_directory(report.plugin_folder, ec);

    // The player's entry point catches what escapes a load; so does the tool, and says
    // what it was instead of ending without a word.
    std::string escaped, input_error, time_error;
    try {
        load_and_report(doc, times, report, input_error, time_error);
    } catch (const vexcode::RuntimeException& e) {
        escaped = std::string(e.message()) + " (" + e.source_file() + ", line " + std::to_string(e.line()) + ")";
    } catch (const std::exception& e) {
        escaped = e.what();
    } catch (...) {
        escaped = "an unknown exception";
    }
    if (!escaped.empty()) {
        std::fprintf(stderr, "velkaram inspect: %s: loading stopped: %s\n", printable_text(doc, false).c_str(),
                     printable_text(escaped, false).c_str());
        return 1;
    }

    if (!input_error.empty()) {
        std::fprintf(stderr, "velkaram inspect: %s\n", printable_text(input_error, false).c_str());
        return 1;
    }
    if (!time_error.empty()) {
        std::fprintf(stderr, "velkaram inspect: --at %s\n", printable_text(time_error, false).c_str());
        return 1;
    }

    const std::string out = json ? inspect_json(report) : inspect_text(report);
    std::fwrite(out.data(), 1, out.size(), stdout);
    std::fflush(stdout);
    if (report.loaded) return 0;

    std::string error = "velkaram inspect: " + printable_text(doc, false) + ": the document did not load (result " +
                        std::to_string(report.result) + ")\n";
    for (const std::string& m : report.messages) error += "  message: " + indented(m, "    ") + "\n";
    for (const BoxReport& b : report.boxes)
        error += "  box \"" + printable_text(b.caption, false) + "\": " + indented(b.text, "    ") + "\n";
    std::fputs(error.c_str(), stderr);
    return 1;
}

}  // namespace velkaram
