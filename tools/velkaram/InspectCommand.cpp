#include "velkaram/InspectCommand.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "demosystem/ClassFactoryC.h"
#include "demosystem/DeviceSetC.h"
#include "demosystem/FileRefListC.h"
#include "model/DemoSceneC.h"
#include "model/SceneClasses.h"
#include "player/BuiltinClasses.h"
#include "player/DocumentLoaderC.h"
#include "support/RuntimeException.h"
#include "ui/MessageBox.h"
#include "velkaram/InspectJson.h"
#include "velkaram/InspectReport.h"
#include "velkaram/InspectText.h"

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
    "load raised. Times are in ticks.\n"
    "\n"
    "Options:\n"
    "  --json          print the report as JSON (format: docs/velkaram-inspect.md)\n"
    "  --at T1,T2,...  for each tick T: every parameter's value at its effect's local\n"
    "                  time, and the effects a frame at T draws, in drawing order, with\n"
    "                  their local times; may be given more than once\n"
    "  --plugins DIR   the plugin folder (default: the folder \"plugins\" beside DOC);\n"
    "                  every library in it is loaded, and so runs its code\n"
    "  --help          show this text\n"
    "\n"
    "Exit codes: 0 the document loaded, 1 it did not load or cannot be read (the load\n"
    "messages and the boxes go to stderr), 2 usage.\n";

int usage_error(const std::string& problem) {
    std::fprintf(stderr, "velkaram inspect: %s\n\n%s", problem.c_str(), kUsage);
    return 2;
}

// Appends the comma-separated ticks of `text`; false when one is not a whole number
// within the 32-bit tick range.
bool parse_times(const char* text, std::vector<int32_t>& times) {
    const std::string s = text;
    size_t start = 0;
    for (;;) {
        const size_t comma = s.find(',', start);
        const std::string piece = s.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        const size_t digits = !piece.empty() && (piece[0] == '-' || piece[0] == '+') ? 1 : 0;
        if (digits == piece.size() || piece.find_first_not_of("0123456789", digits) != std::string::npos) return false;
        errno = 0;
        const long long v = std::strtoll(piece.c_str(), nullptr, 10);
        if (errno || v < INT32_MIN || v > INT32_MAX) return false;
        times.push_back(int32_t(v));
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

struct Releaser {
    void operator()(EditableObjC* o) const { o->release(); }
};

// Loads the document into fresh roots and fills the report. The roots go before the
// factory, which frees the plugin libraries that their objects' code lives in.
void load_and_report(const std::string& doc, const std::vector<int32_t>& times, InspectReport& report) {
    ClassFactoryC factory;
    player::register_builtin_classes(factory);
    if (report.plugin_folder_found) factory.load_plugins(report.plugin_folder.c_str());
    register_scene_classes(factory);
    report.classes = report_classes(factory);

    std::unique_ptr<DemoSceneC, Releaser> scene(new DemoSceneC());
    std::unique_ptr<FileRefListC, Releaser> files(new FileRefListC());
    auto devices = std::make_unique<DeviceSetC>();
    std::string music;
    DocumentLoaderC::Target target;
    target.factory = &factory;
    target.file_list = files.get();
    target.scene = scene.get();
    target.devices = devices.get();
    target.music_name = &music;
    DocumentLoaderC loader(target);
    report.result = loader.load_document_file(doc.c_str());
    report.loaded = report.result == 0;
    report.messages = loader.messages();
    if (report.loaded) report_document(report, *scene, *files, *devices, music, times);

    // Effects and items hold handles of the file list; the scene goes first.
    scene.reset();
    files.reset();
    devices.reset();
}

}  // namespace

int run_inspect_command(int argc, char** argv) {
    const char* doc = nullptr;
    const char* plugins = nullptr;
    bool json = false;
    std::vector<int32_t> times;
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        // The value of an option given as "--name VALUE" or "--name=VALUE".
        auto option_value = [&](const char* name, const char*& value) {
            const size_t n = std::strlen(name);
            if (std::strncmp(arg, name, n) != 0) return false;
            if (arg[n] == '=') {
                value = arg + n + 1;
                return true;
            }
            if (arg[n] != '\0') return false;
            value = i + 1 < argc ? argv[++i] : nullptr;
            return true;
        };
        const char* value = nullptr;
        if (!std::strcmp(arg, "--help") || !std::strcmp(arg, "-h")) {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (!std::strcmp(arg, "--json")) {
            json = true;
        } else if (option_value("--at", value)) {
            if (!value) return usage_error("--at needs a list of ticks");
            if (!parse_times(value, times))
                return usage_error(std::string("--at \"") + value +
                                   "\": expected ticks separated by commas, each a whole number from -2147483648 "
                                   "to 2147483647");
        } else if (option_value("--plugins", value)) {
            if (!value || !*value) return usage_error("--plugins needs a folder");
            if (plugins) return usage_error("--plugins given more than once");
            plugins = value;
        } else if (!std::strcmp(arg, "--")) {
            if (i + 2 == argc && !doc) {
                doc = argv[i + 1];
                break;
            }
            return usage_error("expected one DOC after --");
        } else if (arg[0] == '-' && arg[1]) {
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
        report.plugin_folder = (beside.empty() ? fs::path("plugins") : beside / "plugins").string();
    }
    report.plugin_folder_found = fs::is_directory(report.plugin_folder, ec);

    // Boxes become part of the report; none is shown, with or without a display.
    ui::set_message_recorder([&report](const ui::MessageRecord& box) {
        report.boxes.push_back(BoxReport{box.caption, box.text, icon_name(box.icon)});
    });
    // The player's entry point catches what escapes a load; so does the tool, and says
    // what it was instead of ending without a word.
    std::string escaped;
    try {
        load_and_report(doc, times, report);
    } catch (const vexcode::RuntimeException& e) {
        escaped = std::string(e.message()) + " (" + e.source_file() + ", line " + std::to_string(e.line()) + ")";
    } catch (const std::exception& e) {
        escaped = e.what();
    } catch (...) {
        escaped = "an unknown exception";
    }
    ui::set_message_recorder(nullptr);
    if (!escaped.empty()) {
        std::fprintf(stderr, "velkaram inspect: %s: loading stopped: %s\n", printable_text(doc, false).c_str(),
                     printable_text(escaped, false).c_str());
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
