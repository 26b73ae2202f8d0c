/*
 * Implements "velkaram archive": run_archive_command picks list, extract, pack or append from the
 * first word and hands the rest of the arguments to it. Each subcommand parses its own options
 * with ArgReader, reports usage problems through usage_error and input problems through
 * input_error, which returns 1. Archives are opened with ArchiveC, and read_entry copies each
 * entry's bytes out of the reader's block. Every file written goes through write_file_atomically.
 * After pack and append, warn_missing_classes loads "demo.dmo" with the archive's own plugins and
 * only prints warnings. Names and messages go through printable before they reach the terminal.
 */
#include "velkaram/ArchiveCommand.h"
#include "player/PlayerMark.h"
#include "velkaram/FileIdentity.h"
#include "velkaram/ToolCommand.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "archive/ArchiveC.h"
#include "archive/ArchiveWriter.h"
#include "demosystem/ClassFactoryC.h"
#include "document/LoadedDocument.h"
#include "model/SceneClasses.h"
#include "platform/Paths.h"
#include "player/BuiltinClasses.h"
#include "player/PluginStaging.h"
#include "support/Alloc.h"
#include "support/OutputFile.h"
#include "support/RuntimeException.h"
#include "ui/MessageBox.h"
#include "velkaram/JsonWriter.h"

namespace velkaram {

namespace {

using Bytes = std::vector<uint8_t>;

// Printed for "archive --help", "-h" or "help"; each subcommand prints its own text for its own
// --help.
const char kUsage[] =
    "Usage: velkaram archive COMMAND ...\n"
    "\n"
    "Reads and writes the archives that carry a demo: the document \"demo.dmo\", the list\n"
    "\"plugins.lst\" and the plugin libraries it names. The player finds its archive\n"
    "appended to its own file or beside it, with the extension \".316\".\n"
    "\n"
    "Commands:\n"
    "  list ARCHIVE [--json]                   the entries, and whether each reads back\n"
    "  extract ARCHIVE [NAME...] [-C DIR]      write entries out as files\n"
    "  pack OUT FILE... [options]              write a new archive\n"
    "  append PLAYER ARCHIVE -o OUT            a player with the archive appended\n"
    "\n"
    "Run 'velkaram archive COMMAND --help' for a command's own options.\n";

const char kListUsage[] =
    "Usage: velkaram archive list ARCHIVE [--json]\n"
    "\n"
    "Opens ARCHIVE as the player does (the first signature in the file is the archive's\n"
    "start, so a player with an appended archive is listed too) and prints its version\n"
    "and, for every entry in directory order: its unpacked and stored sizes, its flags\n"
    "(zlib: the stored bytes are a zlib stream; scrambled: they are XORed with a key\n"
    "byte), the checksum the directory records for the stored bytes, and whether the\n"
    "entry reads back (checksum in version 2, unscrambling, inflation to exactly its\n"
    "size); a damaged entry shows the reader's reason.\n"
    "\n"
    "Options:\n"
    "  --json    print the listing as JSON (format: docs/velkaram-archive.md)\n"
    "  --help    show this text\n"
    "\n"
    "Exit codes: 0 every entry reads back, 1 the archive or an entry is damaged or cannot\n"
    "be read, 2 usage.\n";

const char kExtractUsage[] =
    "Usage: velkaram archive extract ARCHIVE [NAME...] [-C DIR]\n"
    "\n"
    "Writes the named entries (all when no NAME is given) as files under DIR (default:\n"
    "the current directory, which must exist). NAME matches as the player matches:\n"
    "letter case and the kind of slash do not matter. An entry name with slashes makes\n"
    "folders under DIR. A name that would leave DIR (an absolute name, \"..\", a drive\n"
    "colon) or run through a link is refused and nothing is written for it. Each file is\n"
    "written under a temporary name and renamed into place; existing files are replaced.\n"
    "\n"
    "Options:\n"
    "  -C DIR    the folder to write into\n"
    "  --help    show this text\n"
    "\n"
    "Exit codes: 0 all written, 1 an entry is missing, damaged or refused, or a write\n"
    "failed (the other entries are still written), 2 usage.\n";

const char kPackUsage[] =
    "Usage: velkaram archive pack OUT FILE... [options]\n"
    "\n"
    "Writes a new archive OUT holding each FILE under its file name (without folders),\n"
    "in the order given. Every entry and the directory are compressed as zlib streams\n"
    "and carry a CRC-24 checksum. The same inputs always give the same bytes. OUT is\n"
    "written under a temporary name and renamed, so a failed run leaves no half archive.\n"
    "\n"
    "Options:\n"
    "  --version N      the archive version: 0, 1 or 2 (default 2; only 2 makes the\n"
    "                   player check the checksums)\n"
    "  --level N        the zlib compression level, 0 (fastest) to 9 (smallest;\n"
    "                   the default)\n"
    "  --store          store the bytes as they are instead of compressing them\n"
    "  --scramble       scramble every packet\n"
    "  --as NAME=FILE   add FILE under the entry name NAME (may be repeated; mixes with\n"
    "                   plain FILEs in argument order)\n"
    "  --help           show this text\n"
    "\n"
    "Entry names are 1 to 255 characters; two names that differ only in letter case or\n"
    "kind of slash are refused, since the player would find only the first.\n"
    "\n"
    "Exit codes: 0 written, 1 a FILE cannot be read or OUT cannot be written, 2 usage.\n";

const char kAppendUsage[] =
    "Usage: velkaram archive append PLAYER ARCHIVE -o OUT [--replace]\n"
    "\n"
    "Writes OUT: the bytes of PLAYER followed by the bytes of ARCHIVE, with PLAYER's\n"
    "permission bits (a runnable player stays runnable). PLAYER must be the player\n"
    "(halcyrne); any other file is refused. The player finds the first archive\n"
    "signature in its own file, so a PLAYER that already holds one is refused, as is an\n"
    "ARCHIVE that does not open. An OUT that exists is refused unless --replace is\n"
    "given, and OUT may never be PLAYER or ARCHIVE. OUT is written under a temporary\n"
    "name and renamed.\n"
    "\n"
    "Options:\n"
    "  -o OUT      the file to write\n"
    "  --replace   write over an existing OUT\n"
    "  --help      show this text\n"
    "\n"
    "Exit codes: 0 written, 1 an input is unfit or cannot be read, or OUT cannot be\n"
    "written, 2 usage.\n";

// A file name for a message, between double quotes and safe to print.
std::string in_quotes(const std::string& name);

// The prefix makes a usage message name the subcommand, as in "archive pack".
int subcommand_usage_error(const char* command, const std::string& problem) {
    return velkaram::usage_error((std::string("archive ") + command).c_str(), problem);
}

// Always 1, the exit code for an input that cannot be used.
int input_error(const char* command, const std::string& problem) {
    std::fprintf(stderr, "velkaram archive %s: %s\n", command, problem.c_str());
    return 1;
}

// One overload tests a raw word, for the dispatcher; the other tests the ArgReader's current word.
bool is_help(const char* arg) { return !std::strcmp(arg, "--help") || !std::strcmp(arg, "-h"); }
bool is_help(const ArgReader& args) { return args.flag("--help") || args.flag("-h"); }

// The whole of a regular file.
bool read_whole_file(const std::string& path, Bytes& bytes, std::string& error) {
    // stat comes first so that a folder or a device is refused with a clear reason; fopen alone
    // would not refuse every one of them.
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) {
        error = "cannot read \"" + path + "\": " + std::strerror(errno);
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        error = "cannot read \"" + path + "\": not a regular file";
        return false;
    }
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        error = "cannot read \"" + path + "\": " + std::strerror(errno);
        return false;
    }
    bytes.clear();
    // The file is read in 64 KiB pieces appended to the vector, so its size need not be known in
    // advance.
    uint8_t piece[65536];
    size_t got;
    while ((got = std::fread(piece, 1, sizeof piece, file)) > 0) bytes.insert(bytes.end(), piece, piece + got);
    bool failed = std::ferror(file);
    // errno is saved before fclose, which may change it.
    int saved = errno;
    std::fclose(file);
    if (failed) error = "cannot read \"" + path + "\": " + std::strerror(saved);
    return !failed;
}

// Writes `path` through a temporary file in the same folder, renamed into place when
// everything is on the disk (replacing what was there); a failure leaves nothing
// behind. The file gets the mode a new file gets, or `keep_mode` when it is not 0 (a
// player with an archive appended keeps the player's mode).
bool write_file_atomically(const std::string& path, const uint8_t* data, size_t size, mode_t keep_mode,
                           std::string& error) {
    vexcode::OutputFile output;
    if (!output.open(path, error)) return false;
    // The mode is set on the temporary file before any data is written, so the renamed file
    // already has it.
    if (keep_mode && ::fchmod(output.fd(), keep_mode) != 0) {
        error = "cannot write \"" + path + "\": " + std::strerror(errno);
        return false;
    }
    if (!output.write(data, size, error)) {
        error = "cannot write \"" + path + "\": " + error;
        return false;
    }
    return output.commit(true, error);
}

// Control characters and DEL as \xNN, so that a name cannot drive the terminal.
std::string printable(const std::string& s) {
    std::string out;
    for (unsigned char c : s) {
        // For example "a\nb" prints as "a\x0Ab"; bytes from 0x80 up pass through unchanged, so
        // UTF-8 names stay readable.
        if (c < 0x20 || c == 0x7F) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        } else {
            out.push_back(char(c));
        }
    }
    return out;
}

std::string in_quotes(const std::string& name) {
    std::string q(1, '"');
    q += printable(name);
    q += '"';
    return q;
}

std::string hex(uint32_t v, int digits) {
    char text[16];
    // For example hex(0xABC, 6) gives "0x000ABC".
    std::snprintf(text, sizeof text, "0x%0*X", digits, v);
    return text;
}

// Both flags give "zlib,scrambled"; neither gives "-".
std::string flag_text(uint32_t flags) {
    std::string s;
    if (flags & vexcode::PacketDescriptor::kZlib) s = "zlib";
    if (flags & vexcode::PacketDescriptor::kScrambled) s += s.empty() ? "scrambled" : ",scrambled";
    return s.empty() ? "-" : s;
}

// The entry's bytes, or its reason in `error`.
bool read_entry(vexcode::ArchiveC& archive, int32_t index, Bytes& bytes, std::string& error) {
    // On failure the reader's reason is in error and bytes is untouched; on success the block is
    // copied for the entry's unpacked size and then freed with free_bytes.
    uint8_t* block = archive.read_entry(index, error);
    if (!block) return false;
    const uint32_t size = archive.entries()[size_t(index)].packet.unpacked_size;
    bytes.assign(block, block + size);
    vexcode::free_bytes(block);
    return true;
}

// Warns (on stderr; the archive is still written) when the player could not load the
// archive's "demo.dmo" with the libraries its "plugins.lst" stages from it: a document
// that uses a class of a library left out stops the player with "Propably missing
// DLL.". The check loads the document as the player does, so the listed libraries are
// staged into a private folder and loaded, and their code runs.
void warn_missing_classes(const char* command, vexcode::ArchiveC& archive) {
    // An archive with no "demo.dmo", or one whose "demo.dmo" cannot be read, gets no warnings.
    const int32_t document = archive.lookup("demo.dmo");
    if (document < 0) return;
    Bytes bytes;
    std::string error;
    if (!read_entry(archive, document, bytes, error)) return;
    const std::string temp = platform::temp_directory();
    std::string folder_template = (temp.empty() ? std::string("/tmp") : temp) + "/velkaram-check-XXXXXX";
    const char* folder = ::mkdtemp(folder_template.data());
    // If no private folder can be made, the check is skipped silently.
    if (!folder) return;
    std::vector<std::string> missing;
    {
        // Boxes that objects raise while loading are part of what the check found.
        ui::ScopedMessageRecorder quiet([](const ui::MessageRecord&) {});
        // The block ends the lifetimes of the factory, the recorder and the loaded document before
        // the staged files are deleted and the folder removed.
        ClassFactoryC factory;
        player::register_builtin_classes(factory);
        const int32_t list = archive.lookup("plugins.lst");
        Bytes list_bytes;
        // Without a readable "plugins.lst" only the built-in and scene classes are registered.
        if (list >= 0 && read_entry(archive, list, list_bytes, error)) {
            try {
                player::stage_plugins(folder,
                                      player::parse_plugin_list(reinterpret_cast<const char*>(list_bytes.data()),
                                                                list_bytes.size()),
                                      archive);
                factory.load_plugins(folder);
            } catch (const vexcode::RuntimeException& e) {
                missing.push_back(std::string("plugins.lst: ") + e.message());
            }
        }
        register_scene_classes(factory);
        LoadedDocument loaded = load_document_memory(factory, bytes.data(), bytes.size());
        // Only load messages that contain the missing-library text are reported; any other failure
        // to load stays silent here.
        if (!loaded.loaded())
            for (const std::string& m : loaded.messages())
                if (m.find("Propably missing DLL.") != std::string::npos) missing.push_back(m);
    }
    // rmdir removes the folder only if it is empty once the staged files are deleted.
    player::delete_plugin_files(folder);
    ::rmdir(folder);
    for (const std::string& m : missing)
        std::fprintf(stderr,
                     "velkaram archive %s: warning: the player cannot load demo.dmo with the libraries of this "
                     "archive: %s (pack the library that provides it and name it in plugins.lst)\n",
                     command, printable(m).c_str());
}

bool open_archive(vexcode::ArchiveC& archive, const char* command, const std::string& path) {
    struct stat st;
    // If stat fails, the path is still passed to archive.open, which gives its own reason.
    if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        input_error(command, "cannot read \"" + path + "\": not a regular file");
        return false;
    }
    std::string error;
    if (archive.open(path.c_str(), true, error)) return true;
    input_error(command, path + ": " + error);
    return false;
}

int run_list(int argc, char** argv) {
    bool json = false;
    std::string path;
    // One positional ARCHIVE is accepted, plus --json and help; anything else is a usage error.
    for (ArgReader args(argc, argv); args.next();) {
        if (is_help(args)) {
            std::fputs(kListUsage, stdout);
            return 0;
        }
        if (args.flag("--json"))
            json = true;
        else if (args.is_option())
            return subcommand_usage_error("list", std::string("unknown option \"") + args.word() + "\"");
        else if (path.empty())
            path = args.word();
        else
            return subcommand_usage_error("list", "one ARCHIVE at a time");
    }
    if (path.empty()) return subcommand_usage_error("list", "which archive?");

    vexcode::ArchiveC archive;
    if (!open_archive(archive, "list", path)) return 1;
    const auto& entries = archive.entries();
    // One reason per entry; reading every entry is what decides "readable", and the bytes
    // themselves are discarded.
    std::vector<std::string> errors(entries.size());
    bool all_read = true;
    for (size_t i = 0; i < entries.size(); ++i) {
        Bytes ignored;
        if (!read_entry(archive, int32_t(i), ignored, errors[i])) all_read = false;
        else errors[i].clear();
    }

    if (json) {
        JsonWriter w;
        w.begin_object();
        w.key("format_version").integer(1);
        w.key("file").string(path);
        w.key("base").integer(int64_t(archive.base()));
        w.key("version").integer(archive.version());
        w.key("entry_count").integer(int64_t(entries.size()));
        w.key("valid").boolean(all_read);
        w.key("entries").begin_array();
        for (size_t i = 0; i < entries.size(); ++i) {
            const vexcode::ArchiveEntry& e = entries[i];
            w.begin_object(true);
            w.key("name").string(e.stored_name);
            w.key("normalised_name").string(e.name);
            w.key("hash").string(hex(e.hash, 8));
            w.key("size").integer(e.packet.unpacked_size);
            w.key("stored_size").integer(e.packet.stored_size);
            w.key("offset").integer(e.packet.offset);
            w.key("compressed").boolean(e.packet.flags & vexcode::PacketDescriptor::kZlib);
            w.key("scrambled").boolean(e.packet.flags & vexcode::PacketDescriptor::kScrambled);
            // Only the low 24 bits are kept, the CRC-24 width, printed as 6 hex digits.
            w.key("checksum").string(hex(e.packet.checksum & 0xFFFFFF, 6));
            w.key("readable").boolean(errors[i].empty());
            if (errors[i].empty())
                w.key("error").null();
            else
                w.key("error").string(errors[i]);
            w.end_object();
        }
        w.end_array();
        w.end_object();
        std::fputs(w.text().c_str(), stdout);
    } else {
        std::printf("archive: %s\n", printable(path).c_str());
        std::printf("starts at byte: %llu\n", (unsigned long long)archive.base());
        // The note is shown for version 2 and later, where the checksums are checked.
        std::printf("version: %u%s\n", archive.version(), archive.version() >= 2 ? " (checksums checked)" : "");
        std::printf("entries: %zu\n\n", entries.size());
        std::printf("%10s  %10s  %-14s  %-8s  %-6s  %s\n", "size", "stored", "flags", "crc", "reads", "name");
        for (size_t i = 0; i < entries.size(); ++i) {
            const vexcode::ArchiveEntry& e = entries[i];
            std::printf("%10u  %10u  %-14s  %-8s  %-6s  %s\n", e.packet.unpacked_size, e.packet.stored_size,
                        flag_text(e.packet.flags).c_str(), hex(e.packet.checksum & 0xFFFFFF, 6).c_str(),
                        errors[i].empty() ? "ok" : "NO", printable(e.stored_name).c_str());
        }
    }
    // Reasons go to stderr after the listing in both formats, so JSON on stdout stays parseable.
    for (size_t i = 0; i < entries.size(); ++i)
        if (!errors[i].empty())
            std::fprintf(stderr, "velkaram archive list: entry \"%s\" cannot be read: %s\n",
                         printable(entries[i].stored_name).c_str(), errors[i].c_str());
    // One unreadable entry is enough for exit code 1.
    return all_read ? 0 : 1;
}

// The folders of an entry name under DIR, or false when the name would leave it.
bool split_entry_name(const std::string& name, std::vector<std::string>& parts) {
    parts.clear();
    // Examples: "a/b.txt" gives {"a", "b.txt"}, and "a\b" gives {"a", "b"}. "/x", "\x", "C:x",
    // "a//b", "a/", "./a" and "../a" are all refused.
    if (name.empty() || name[0] == '/' || name[0] == '\\' || name.find(':') != std::string::npos) return false;
    std::string part;
    for (size_t i = 0; i <= name.size(); ++i) {
        if (i == name.size() || name[i] == '/' || name[i] == '\\') {
            if (part.empty() || part == "." || part == "..") return false;
            parts.push_back(part);
            part.clear();
        } else {
            part.push_back(name[i]);
        }
    }
    return true;
}

// Writes one entry under `dir`, making its folders; no step goes through a link.
bool extract_one(const std::string& dir, const std::string& name, const Bytes& bytes, std::string& written,
                 std::string& error) {
    std::vector<std::string> parts;
    if (!split_entry_name(name, parts)) {
        error = "the name would leave the target folder; refused";
        return false;
    }
    std::string path = dir;
    // Each folder is checked with lstat, which does not follow links, so a link in the path is
    // refused; a missing folder is made with mode 0755.
    for (size_t i = 0; i + 1 < parts.size(); ++i) {
        path += "/" + parts[i];
        struct stat st;
        if (::lstat(path.c_str(), &st) == 0) {
            if (!S_ISDIR(st.st_mode)) {
                error = "\"" + path + "\" is not a folder (or is a link); refused";
                return false;
            }
        } else if (::mkdir(path.c_str(), 0755) != 0) {
            error = "cannot make the folder \"" + path + "\": " + std::strerror(errno);
            return false;
        }
    }
    path += "/" + parts.back();
    struct stat st;
    // An existing folder in the file's place is refused.
    if (::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        error = "\"" + path + "\" is a folder";
        return false;
    }
    written = path;
    return write_file_atomically(path, bytes.data(), bytes.size(), 0, error);
}

int run_extract(int argc, char** argv) {
    // The first positional word is the archive and every later one is an entry NAME; DIR defaults
    // to the current directory.
    std::string path, dir = ".";
    std::vector<std::string> names;
    for (ArgReader args(argc, argv); args.next();) {
        if (is_help(args)) {
            std::fputs(kExtractUsage, stdout);
            return 0;
        }
        if (args.option("-C")) {
            const char* value = args.value();
            if (!value) return subcommand_usage_error("extract", "-C takes a folder");
            dir = value;
        } else if (args.is_option()) {
            return subcommand_usage_error("extract", std::string("unknown option \"") + args.word() + "\"");
        } else if (path.empty()) {
            path = args.word();
        } else {
            names.push_back(args.word());
        }
    }
    if (path.empty()) return subcommand_usage_error("extract", "which archive?");
    struct stat st;
    // DIR is never created, so it must already exist as a folder.
    if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return input_error("extract", "\"" + dir + "\" is not a folder");

    vexcode::ArchiveC archive;
    if (!open_archive(archive, "extract", path)) return 1;
    std::vector<int32_t> chosen;
    bool ok = true;
    if (names.empty()) {
        for (size_t i = 0; i < archive.entries().size(); ++i) chosen.push_back(int32_t(i));
    } else {
        for (const std::string& n : names) {
            // A missing NAME is reported and sets exit code 1, but the names that are found are
            // still extracted.
            int32_t index = archive.lookup(n.c_str());
            if (index < 0) {
                input_error("extract", "no entry \"" + printable(n) + "\" in " + path);
                ok = false;
            } else {
                chosen.push_back(index);
            }
        }
    }
    // Entries are handled in the order chosen, so a NAME given twice is written twice; one failure
    // does not stop the rest.
    for (int32_t index : chosen) {
        const std::string& name = archive.entries()[size_t(index)].stored_name;
        Bytes bytes;
        std::string error, written;
        if (!read_entry(archive, index, bytes, error) || !extract_one(dir, name, bytes, written, error)) {
            input_error("extract", "entry \"" + printable(name) + "\": " + error);
            ok = false;
            continue;
        }
        std::printf("%s (%zu bytes)\n", printable(written).c_str(), bytes.size());
    }
    return ok ? 0 : 1;
}

int run_pack(int argc, char** argv) {
    std::string out;
    vexcode::ArchiveOptions options;
    struct Input {
        std::string name, file;
    };
    std::vector<Input> inputs;
    for (ArgReader args(argc, argv); args.next();) {
        const char* a = args.word();
        if (is_help(args)) {
            std::fputs(kPackUsage, stdout);
            return 0;
        }
        if (args.option("--version")) {
            const char* value = args.value();
            if (!value) return subcommand_usage_error("pack", "--version takes 0, 1 or 2");
            std::string v = value;
            if (v != "0" && v != "1" && v != "2") return subcommand_usage_error("pack", "--version takes 0, 1 or 2");
            // v is exactly "0", "1" or "2" here, so its first character gives the number.
            options.version = uint32_t(v[0] - '0');
        } else if (args.option("--level")) {
            const char* v = args.value();
            // A missing value becomes "", which fails the first-character test; the v[1] test
            // refuses "10" and other values longer than one character.
            if (!v) v = "";
            if (v[0] < '0' || v[0] > '9' || v[1])
                return subcommand_usage_error("pack", "--level takes a number from 0 to 9");
            options.level = v[0] - '0';
        } else if (args.flag("--store")) {
            options.compress = false;
        } else if (args.flag("--scramble")) {
            options.scramble = true;
        } else if (args.option("--as")) {
            const char* value = args.value();
            std::string spec = value ? value : "";
            size_t eq = spec.find('=');
            // "=f", "n=" and "nf" are refused; the split is at the first '=', so "a=b=c" names
            // entry "a" from file "b=c".
            if (eq == std::string::npos || eq == 0 || eq + 1 == spec.size())
                return subcommand_usage_error("pack", "--as takes NAME=FILE");
            inputs.push_back({spec.substr(0, eq), spec.substr(eq + 1)});
        } else if (args.is_option()) {
            return subcommand_usage_error("pack", std::string("unknown option \"") + a + "\"");
        } else if (out.empty()) {
            out = a;
        } else {
            std::string file = a;
            // Only '/' is split on, so "dir/sub/a.bin" becomes entry "a.bin" and a name without a
            // slash is used whole.
            size_t slash = file.rfind('/');
            inputs.push_back({slash == std::string::npos ? file : file.substr(slash + 1), file});
        }
    }
    if (out.empty()) return subcommand_usage_error("pack", "which archive to write?");
    if (inputs.empty()) return subcommand_usage_error("pack", "which files to pack? (at least one FILE)");
    // A name that extract would refuse must not be written in the first place.
    for (const Input& in : inputs) {
        std::vector<std::string> parts;
        // The same rule as extract, plus the 255-character limit.
        if (in.name.size() > 255 || !split_entry_name(in.name, parts)) {
            std::string problem = "the entry name \"";
            problem += printable(in.name);
            problem += "\" is refused: it must be a relative name of 1 to 255 characters with no \".\" or \"..\" "
                       "part, no empty part and no colon";
            return subcommand_usage_error("pack", problem);
        }
        // Checked for every input before anything is read or written.
        if (same_file(in.file, out))
            return input_error("pack", in_quotes(out) + " is also a FILE to pack; writing it would destroy it");
    }

    std::vector<vexcode::ArchiveInput> entries;
    for (const Input& in : inputs) {
        vexcode::ArchiveInput entry;
        entry.name = in.name;
        std::string error;
        if (!read_whole_file(in.file, entry.bytes, error)) return input_error("pack", error);
        // Entries larger than INT32_MAX bytes are refused before the archive is built.
        if (entry.bytes.size() > size_t(INT32_MAX))
            return input_error("pack", "\"" + in.file + "\" is larger than an entry can be (2 GiB)");
        entries.push_back(std::move(entry));
    }
    Bytes archive;
    std::string error;
    if (!vexcode::build_archive(entries, options, archive, error)) return input_error("pack", error);
    if (!write_file_atomically(out, archive.data(), archive.size(), 0, error)) return input_error("pack", error);
    std::printf("%s: version %u, %zu entr%s, %zu bytes\n", printable(out).c_str(), options.version, entries.size(),
                entries.size() == 1 ? "y" : "ies", archive.size());
    // The summary is flushed before any warning appears on stderr.
    std::fflush(stdout);
    vexcode::ArchiveC written;
    std::string ignored;
    // The check reopens the written file so it sees exactly what was written; if that fails there
    // are simply no warnings, and the exit code stays 0 either way.
    if (written.open(out.c_str(), true, ignored)) warn_missing_classes("pack", written);
    return 0;
}

int run_append(int argc, char** argv) {
    std::string player, archive_path, out;
    bool replace = false;
    for (ArgReader args(argc, argv); args.next();) {
        if (is_help(args)) {
            std::fputs(kAppendUsage, stdout);
            return 0;
        }
        if (args.option("-o")) {
            const char* value = args.value();
            if (!value) return subcommand_usage_error("append", "-o takes a file");
            out = value;
        } else if (args.flag("--replace")) {
            replace = true;
        } else if (args.is_option()) {
            return subcommand_usage_error("append", std::string("unknown option \"") + args.word() + "\"");
        } else if (player.empty()) {
            player = args.word();
        } else if (archive_path.empty()) {
            archive_path = args.word();
        } else {
            return subcommand_usage_error("append", "too many files");
        }
    }
    if (archive_path.empty()) return subcommand_usage_error("append", "needs PLAYER and ARCHIVE");
    if (out.empty()) return subcommand_usage_error("append", "-o OUT is missing");

    // Checked before anything is read, so no input is ever overwritten.
    if (same_file(out, player) || same_file(out, archive_path))
        return input_error("append", "OUT " + in_quotes(out) + " is one of the inputs; writing it would destroy it");
    struct stat out_st;
    // lstat counts even a dangling link as an existing OUT.
    if (!replace && ::lstat(out.c_str(), &out_st) == 0)
        return input_error("append", in_quotes(out) + " already exists; choose another name, or give --replace");

    Bytes bytes, tail;
    std::string error;
    if (!read_whole_file(player, bytes, error) || !read_whole_file(archive_path, tail, error))
        return input_error("append", error);
    // Only our player looks for an archive in its own file; appended to anything else
    // the demo would never play.
    const std::string mark = player::player_mark();
    // The input must start with the ELF magic and contain the player's mark string anywhere in its
    // bytes.
    const bool is_elf = bytes.size() >= 4 && std::equal(bytes.begin(), bytes.begin() + 4, "\x7f" "ELF");
    if (!is_elf || std::search(bytes.begin(), bytes.end(), mark.begin(), mark.end()) == bytes.end())
        return input_error("append", in_quotes(player) + " is not the player (halcyrne); refused");
    uint8_t sig[vexcode::ArchiveC::kSignatureSize];
    vexcode::ArchiveC::signature(sig);
    // The player takes the first signature in its file, so one already present would hide the
    // appended archive.
    auto found = std::search(bytes.begin(), bytes.end(), sig, sig + sizeof sig);
    if (found != bytes.end())
        return input_error("append", "\"" + player + "\" already holds an archive (at byte " +
                                         std::to_string(found - bytes.begin()) +
                                         "); the player would find that one first");
    vexcode::ArchiveC check;
    if (!open_archive(check, "append", archive_path)) return 1;
    // Warnings about missing classes do not stop the append.
    warn_missing_classes("append", check);
    check.close();

    struct stat st;
    ::stat(player.c_str(), &st);
    bytes.insert(bytes.end(), tail.begin(), tail.end());
    // Only the permission bits are kept; setuid, setgid, sticky and file-type bits are dropped.
    if (!write_file_atomically(out, bytes.data(), bytes.size(), st.st_mode & 0777, error))
        return input_error("append", error);
    // The player's share is the total size minus the archive's.
    std::printf("%s: %zu bytes of player, %zu bytes of archive\n", printable(out).c_str(), bytes.size() - tail.size(),
                tail.size());
    return 0;
}

}  // namespace

int run_archive_command(int argc, char** argv) {
    // With no word after "archive" there is no subcommand to run.
    if (argc < 2) return velkaram::usage_error("archive", "which command? (list, extract, pack or append)");
    const char* sub = argv[1];
    if (is_help(sub) || !std::strcmp(sub, "help")) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    // The subcommand's own word becomes the first element of the arguments it receives.
    if (!std::strcmp(sub, "list")) return run_list(argc - 1, argv + 1);
    if (!std::strcmp(sub, "extract")) return run_extract(argc - 1, argv + 1);
    if (!std::strcmp(sub, "pack")) return run_pack(argc - 1, argv + 1);
    if (!std::strcmp(sub, "append")) return run_append(argc - 1, argv + 1);
    return velkaram::usage_error("archive", std::string("unknown command \"") + sub + "\"");
}

}  // namespace velkaram
