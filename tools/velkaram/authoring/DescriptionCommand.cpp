#include "velkaram/DescriptionCommand.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include <nlohmann/json.hpp>

#include "demosystem/ClassFactoryC.h"
#include "document/LoadedDocument.h"
#include "model/SceneClasses.h"
#include "player/BuiltinClasses.h"
#include "player/MusicClock.h"
#include "support/OutputFile.h"
#include "support/RuntimeException.h"
#include "ui/MessageBox.h"
#include "velkaram/Description.h"
#include "velkaram/DescriptionDecompile.h"
#include "velkaram/FileIdentity.h"
#include "velkaram/DocumentInput.h"
#include "velkaram/InstalledPlugins.h"
#include "velkaram/ToolCommand.h"

namespace velkaram {

namespace fs = std::filesystem;

namespace {

// Printed to stdout only for `--help`; the build failures below all return 1, as this text says.
const char kBuildUsage[] =
    "Usage: velkaram build DESCRIPTION -o DOC [--plugins DIR]\n"
    "\n"
    "Builds the demo document that DESCRIPTION (JSON, docs/velkaram-description.md)\n"
    "describes: the scene with its markers, layers and effects, the file list with\n"
    "its folders and imported items, the music name and the output device. Effects\n"
    "and items are made through the registered classes by their names (the built-in\n"
    "classes, then every plugin library in the plugin folder), files are imported\n"
    "through the classes' own importers, relative to the description's folder.\n"
    "\n"
    "A mistake in the description is reported as FILE:LINE: PATH: REASON, where PATH\n"
    "names the value (\"scene.layers[0].effects[1].class_name\"), and no document is\n"
    "written. The document is written beside DOC first and renamed into place, so\n"
    "DOC is either the complete new document or left as it was.\n"
    "\n"
    "Options:\n"
    "  -o, --output DOC  the document to write\n"
    "  --plugins DIR     the plugin folder (default: the folder \"plugins\" beside\n"
    "                    DESCRIPTION, else the plugins installed with the tool);\n"
    "                    every library in it is loaded, and so runs its code\n"
    "  --help            show this text\n"
    "\n"
    "Exit codes: 0 built, 1 the description is wrong or a file cannot be read or\n"
    "written, 2 usage.\n";

const char kDecompileUsage[] =
    "Usage: velkaram decompile DOC -o DESCRIPTION [--plugins DIR] [--force]\n"
    "\n"
    "Writes the description (JSON, docs/velkaram-description.md) of a demo document,\n"
    "the way back from `velkaram build`. The files that imported items carry (pictures,\n"
    "picture sequences) are written beside DESCRIPTION under the names they were\n"
    "imported with, so that build imports them again. An item or parameter that an\n"
    "import or the description's keys would not reproduce exactly is kept as its own\n"
    "chunks (\"chunks_file\", \"chunks\"); each one is listed on stderr.\n"
    "\n"
    "Before anything is kept, the description is built again and compared with the\n"
    "document: building it gives the document byte for byte, or decompile fails and\n"
    "removes what it wrote.\n"
    "\n"
    "Options:\n"
    "  -o, --output DESCRIPTION  the description to write\n"
    "  --plugins DIR             the plugin folder (default: the folder \"plugins\" beside\n"
    "                            DOC, else the plugins installed with the tool);\n"
    "                            every library in it is loaded, and so runs its code\n"
    "  --force                   replace a DESCRIPTION or files beside it that hold other\n"
    "                            bytes (without it, such a file stops the decompile);\n"
    "                            DOC itself is never written over\n"
    "  --help                    show this text\n"
    "\n"
    "Exit codes: 0 written, 1 the document does not load, cannot be described exactly,\n"
    "or a file cannot be written, 2 usage.\n";

// Null pointers mean "not given"; `parse` relies on this to reject an option that is given twice.
struct Options {
    const char* input = nullptr;
    const char* output = nullptr;
    const char* plugins = nullptr;
    bool force = false;
    bool help = false;
};

// Parses the shared options; returns -1 to go on, otherwise the exit code.
int parse(const char* command, int argc, char** argv, bool allow_force, Options& o) {
    for (ArgReader args(argc, argv); args.next();) {
        const char* arg = args.word();
        // Returns 0 when the word is not this option and 1 when its value was taken; any other
        // value is the code returned by `usage_error`.
        auto value_of = [&](const char* name, const char*& value) -> int {
            if (!args.option(name)) return 0;
            if (value) return usage_error(command, std::string(name) + " given more than once");
            value = args.value();
            if (!value || !*value) return usage_error(command, std::string(name) + " needs a value");
            return 1;
        };
        // Returns -1 at once, so the checks for input and output are skipped and `--help` works on
        // its own; callers test `o.help` before treating -1 as "go on".
        if (args.flag("--help") || args.flag("-h")) {
            o.help = true;
            return -1;
        }
        // `-o` fills the same field as `--output`, so giving both is reported as a repeated
        // option.
        if (args.option("-o")) {
            if (o.output) return usage_error(command, "-o given more than once");
            o.output = args.value();
            if (!o.output || !*o.output) return usage_error(command, "-o needs a file");
            continue;
        }
        if (int r = value_of("--output", o.output)) {
            if (r != 1) return r;
            continue;
        }
        if (int r = value_of("--plugins", o.plugins)) {
            if (r != 1) return r;
            continue;
        }
        // Without `allow_force`, `--force` falls through to the option check below and is reported
        // as unknown.
        if (allow_force && args.flag("--force")) {
            o.force = true;
            continue;
        }
        if (args.is_option()) return usage_error(command, std::string("unknown option \"") + arg + "\"");
        // Only one positional word is allowed; a second one is a usage error rather than a second
        // input.
        if (o.input) return usage_error(command, "more than one input given");
        o.input = arg;
    }
    // These checks run after the loop, so options and the input may come in any order.
    if (!o.input) return usage_error(command, "no input given");
    if (!o.output) return usage_error(command, "no output given (-o FILE)");
    std::error_code ec;
    // A bad `--plugins` is a usage error here, before any file is read or any library is loaded.
    if (o.plugins && !fs::is_directory(o.plugins, ec))
        return usage_error(command, std::string("--plugins ") + o.plugins + ": not a folder");
    return -1;
}

// The factory as the player sets it up: built-ins, plugins, the scene classes.
void set_up(ClassFactoryC& factory, const Options& o) {
    // The built-ins are registered first, then the plugins, then the scene classes.
    player::register_builtin_classes(factory);
    std::string folder;
    if (o.plugins) {
        folder = o.plugins;
    } else {
        // For "scene.json" the parent path is empty, so the candidate is "plugins" in the current
        // folder; for "work/scene.json" it is "work/plugins".
        const fs::path beside = fs::path(o.input).parent_path();
        folder = default_plugin_folder((beside.empty() ? fs::path("plugins") : beside / "plugins").string());
    }
    std::error_code ec;
    // A plugin folder that does not exist is skipped without a message, so having no plugins is
    // not an error.
    if (fs::is_directory(folder, ec)) factory.load_plugins(folder.c_str());
    register_scene_classes(factory);
}

bool read_text_file(const char* path, std::string& text, std::string& why) {
    std::error_code ec;
    const fs::file_status status = fs::status(path, ec);
    // With the error-code overload, a failing `status` reports "not found" instead of throwing,
    // and it lands in this branch.
    if (!fs::exists(status)) {
        why = "No such file or directory";
        return false;
    }
    // A pipe or a device would never end.
    if (!fs::is_regular_file(status)) {
        why = "not a regular file";
        return false;
    }
    std::FILE* in = std::fopen(path, "rb");
    if (!in) {
        why = std::strerror(errno);
        return false;
    }
    // Room for the whole file and for the parser's reading past its end, so that a big
    // description is neither copied while it grows nor again for the parser.
    const uintmax_t size = fs::file_size(path, ec);
    // If the size cannot be read, the reservation is skipped and the file is still read; only the
    // up-front reservation is lost.
    if (!ec) text.reserve(size_t(size) + kJsonPadding);
    char buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, in)) > 0) text.append(buffer, n);
    // The loop stops both at end of file and on an error; `ferror` tells the two apart. After a
    // failure, `text` may hold part of the file.
    const bool bad = std::ferror(in);
    std::fclose(in);
    if (bad) why = "read error";
    return !bad;
}

// Writes beside and renames, so that the target is whole or untouched; a build
// replaces the document it made before.
bool write_beside(const fs::path& target, const std::vector<uint8_t>& bytes, std::string& why) {
    return vexcode::write_output_file(target.string(), bytes.data(), bytes.size(), true, why);
}

// A music file that is not where the player will look is worth a word: the document
// is fine without it, but plays silently. Looked for as the player would, beside the
// document and beside the description (where it is usually kept), then in the current
// folder.
void warn_of_missing_music(const std::string& text, const fs::path& description, const fs::path& document) {
    std::string name;
    // A missing or empty top-level "music" string means there is nothing to look for and no
    // warning.
    if (!json_top_level_string(text, "music", name) || name.empty()) return;
    std::vector<std::string> tried;
    // The document's folder is searched before the description's folder, and the first regular
    // file found ends the search silently.
    for (const fs::path& beside : {document.parent_path(), description.parent_path()})
        for (const std::string& path : player::music_file_candidates(name, beside.string())) {
            std::error_code ec;
            if (fs::is_regular_file(path, ec)) return;
            // When the document and the description share a folder, the candidates repeat; each
            // path is listed only once.
            if (std::find(tried.begin(), tried.end(), path) == tried.end()) tried.push_back(path);
        }
    std::string list;
    // For the paths a and b, this builds `"a", "b"`.
    for (const std::string& path : tried) list += (list.empty() ? "\"" : ", \"") + path + "\"";
    std::fprintf(stderr,
                 "velkaram build: warning: the music file \"%s\" that the description names is not there (looked "
                 "for %s); the demo plays without music until it is\n",
                 name.c_str(), list.c_str());
}

}  // namespace

int run_build_command(int argc, char** argv) {
    Options o;
    // Returns the parse result when parsing stopped with a code; a -1, whether for help or for
    // going on, falls through.
    if (int r = parse("build", argc, argv, false, o); r >= 0 && !o.help) return r;
    if (o.help) {
        std::fputs(kBuildUsage, stdout);
        return 0;
    }
    std::string text, why;
    if (!read_text_file(o.input, text, why)) {
        std::fprintf(stderr, "velkaram build: %s: cannot read the file: %s\n", o.input, why.c_str());
        return 1;
    }
    // The target is made absolute once and reused both for the write and for the music search
    // beside the document.
    const fs::path target = fs::absolute(o.output);
    std::error_code ec;
    if (fs::is_directory(target, ec)) {
        std::fprintf(stderr, "velkaram build: %s: is a folder\n", o.output);
        return 1;
    }
    // This is checked before building, so a wrong `-o` never overwrites the description that was
    // read.
    if (same_file(o.input, o.output)) {
        std::fprintf(stderr, "velkaram build: %s: is the description itself; writing the document there would destroy it\n",
                     o.output);
        return 1;
    }
    std::vector<uint8_t> document;
    DescriptionError error;
    // The factory, and with it the loaded plugin code, lives only inside this block; any exception
    // from building becomes exit code 1 with its message.
    try {
        ClassFactoryC factory;
        set_up(factory, o);
        // Files that the description imports are resolved against this absolute folder, not
        // against the current folder.
        const std::string folder = fs::absolute(o.input).parent_path().string();
        if (!build_description(factory, text, o.input, folder, document, error)) {
            std::fprintf(stderr, "%s\n", error.text().c_str());
            return 1;
        }
    } catch (...) {
        std::fprintf(stderr, "velkaram build: %s: stopped: %s\n", o.input, escaped_message(std::current_exception()).c_str());
        return 1;
    }
    // The bytes are written only after a successful build, so a description error leaves any
    // existing document untouched.
    if (!write_beside(target, document, why)) {
        std::fprintf(stderr, "velkaram build: %s: cannot write the document: %s\n", o.output, why.c_str());
        return 1;
    }
    // Runs only after a successful write and never changes the exit code.
    warn_of_missing_music(text, fs::absolute(o.input), target);
    return 0;
}

int run_decompile_command(int argc, char** argv) {
    Options o;
    if (int r = parse("decompile", argc, argv, true, o); r >= 0 && !o.help) return r;
    if (o.help) {
        std::fputs(kDecompileUsage, stdout);
        return 0;
    }
    std::error_code ec;
    const fs::file_status status = fs::status(o.input, ec);
    // A path that is missing and one that is not a regular file get different reasons in the same
    // message.
    if (!fs::exists(status) || !fs::is_regular_file(status)) {
        std::fprintf(stderr, "velkaram decompile: %s: cannot read the file: %s\n", o.input,
                     fs::exists(status) ? "not a regular file" : "No such file or directory");
        return 1;
    }
    if (fs::is_directory(o.output, ec)) {
        std::fprintf(stderr, "velkaram decompile: %s: is a folder\n", o.output);
        return 1;
    }
    if (same_file(o.input, o.output)) {
        std::fprintf(stderr,
                     "velkaram decompile: %s: is the document itself; writing the description there would destroy it\n",
                     o.output);
        return 1;
    }
    // Boxes that objects raise while the document loads are messages here, not windows.
    std::vector<std::string> boxes;
    ui::ScopedMessageRecorder recorder([&boxes](const ui::MessageRecord& b) { boxes.push_back(b.caption + ": " + b.text); });
    try {
        ClassFactoryC factory;
        set_up(factory, o);
        // A description in DOC's place is built in memory: decompiling it writes its
        // times and values as ticks and numbers.
        std::vector<uint8_t> bytes;
        bool described = false;
        std::string why;
        // `described` reports that the input was a description built into `bytes`; otherwise the
        // document is loaded from its own path and `bytes` is not used.
        const bool read = read_document_input(factory, o.input, bytes, why, &described);
        if (!read) {
            std::fprintf(stderr, "velkaram decompile: %s\n", why.c_str());
            return 1;
        }
        LoadedDocument doc = described ? load_document_memory(factory, bytes.data(), bytes.size())
                                       : load_document_file(factory, o.input);
        // On a failed load, the result code, the loader's messages, its boxes and the recorded
        // boxes are all printed before exit code 1.
        if (!doc.loaded()) {
            std::fprintf(stderr, "velkaram decompile: %s: the document did not load (result %d)\n", o.input,
                         doc.result());
            for (const std::string& m : doc.messages()) std::fprintf(stderr, "  message: %s\n", m.c_str());
            for (const LoadBox& b : doc.boxes()) std::fprintf(stderr, "  box \"%s\": %s\n", b.caption.c_str(), b.text.c_str());
            for (const std::string& b : boxes) std::fprintf(stderr, "  box %s\n", b.c_str());
            return 1;
        }
        DecompileResult result;
        if (!decompile_document(factory, doc, o.input, o.output, o.force, result)) {
            std::fprintf(stderr, "velkaram decompile: %s: %s\n", o.input, result.error.c_str());
            return 1;
        }
        for (const std::string& n : result.notes) std::fprintf(stderr, "velkaram decompile: note: %s\n", n.c_str());
    } catch (...) {
        std::fprintf(stderr, "velkaram decompile: %s: stopped: %s\n", o.input,
                     escaped_message(std::current_exception()).c_str());
        return 1;
    }
    return 0;
}

}  // namespace velkaram
