#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>
#include "ToolRun.h"
#include "archive/ArchiveC.h"
#include "archive/ArchiveWriter.h"
#include "helpers/TempDir.h"
#include "support/Alloc.h"

using testing_helpers::read_file;
using testing_helpers::TempDir;
namespace fs = std::filesystem;

namespace {

std::string binary_bytes() {
    std::string s;
    for (int i = 0; i < 5000; ++i) s.push_back(char((i * 37) ^ (i >> 3)));
    return s;
}

// The tool's JSON output, which must parse.
nlohmann::ordered_json parse_json(const std::string& text) {
    nlohmann::ordered_json v = nlohmann::ordered_json::parse(text, nullptr, false);
    EXPECT_FALSE(v.is_discarded()) << text;
    return v;
}

// Runs the tool with `dir` as the current directory.
ToolRun velkaram_in(const TempDir& dir, const std::string& args) {
    const std::string out = dir.file("stdout.txt"), err = dir.file("stderr.txt");
    const std::string line = "cd " + shell_quoted(dir.path()) + " && '" VELKARAM_TOOL "' " + args + " >" +
                             shell_quoted(out) + " 2>" + shell_quoted(err);
    const int status = std::system(line.c_str());
    ToolRun r;
    r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.out = read_file(out);
    r.err = read_file(err);
    return r;
}

}  // namespace

// pack, then list and extract, give back every byte for every version and flag
// combination; the same inputs give the same archive; the reader opens each one.
TEST(ArchiveCommand, PackListExtractRoundTrip) {
    TempDir dir;
    const std::string text = dir.write("demo.dmo", "VORNA|VELKARAM and then some document bytes");
    const std::string binary = dir.write("lib.so", binary_bytes());
    const std::string empty = dir.write("empty.txt", "");
    const char* flag_sets[] = {"", "--store", "--scramble", "--store --scramble"};
    for (int version = 0; version <= 2; ++version)
        for (const char* flags : flag_sets) {
            const std::string label = "version " + std::to_string(version) + " " + flags;
            const std::string out = dir.file("a.316");
            const std::string args = "archive pack " + shell_quoted(out) + " " + shell_quoted(text) + " --as " +
                                     shell_quoted("Plugins/Lib.so=" + binary) + " " + shell_quoted(empty) +
                                     " --version " + std::to_string(version) + " " + flags;
            ToolRun packed = velkaram(dir, args);
            ASSERT_EQ(packed.exit_code, 0) << label << packed.err;
            const std::string first = read_file(out);
            ASSERT_EQ(velkaram(dir, args).exit_code, 0);
            EXPECT_TRUE(read_file(out) == first) << label << ": not deterministic";

            ToolRun list = velkaram(dir, "archive list --json " + shell_quoted(out));
            ASSERT_EQ(list.exit_code, 0) << label << list.err;
            nlohmann::ordered_json json = parse_json(list.out);
            EXPECT_EQ(json["format_version"], 1);
            EXPECT_EQ(json["version"], version);
            EXPECT_TRUE(json["valid"].get<bool>());
            ASSERT_EQ(json["entries"].size(), 3u) << label;
            EXPECT_EQ(json["entries"][1]["name"], "Plugins/Lib.so");
            EXPECT_EQ(json["entries"][1]["normalised_name"], "PLUGINS/LIB.SO");
            EXPECT_EQ(json["entries"][1]["size"], 5000);
            EXPECT_EQ(json["entries"][1]["compressed"].get<bool>(), std::string(flags).find("store") == std::string::npos);
            EXPECT_EQ(json["entries"][1]["scrambled"].get<bool>(), std::string(flags).find("scramble") != std::string::npos);

            const std::string target = dir.file("out");
            fs::remove_all(target);
            fs::create_directories(target);
            ToolRun extracted = velkaram(dir, "archive extract " + shell_quoted(out) + " -C " + shell_quoted(target));
            ASSERT_EQ(extracted.exit_code, 0) << label << extracted.err;
            EXPECT_EQ(read_file(target + "/demo.dmo"), read_file(text)) << label;
            EXPECT_TRUE(read_file(target + "/Plugins/Lib.so") == binary_bytes()) << label;
            EXPECT_TRUE(fs::exists(target + "/empty.txt"));
            EXPECT_EQ(fs::file_size(target + "/empty.txt"), 0u);

            vexcode::ArchiveC archive;
            std::string error;
            ASSERT_TRUE(archive.open(out.c_str(), true, error)) << error;
            int32_t size = 0;
            uint8_t* block = archive.load("plugins\\lib.SO", &size);
            ASSERT_TRUE(block) << label;
            EXPECT_TRUE(std::string(reinterpret_cast<char*>(block), size_t(size)) == binary_bytes());
            vexcode::free_bytes(block);
        }

    // The text listing, and extraction of one entry by a name in another spelling.
    ToolRun list = velkaram(dir, "archive list " + shell_quoted(dir.file("a.316")));
    EXPECT_EQ(list.exit_code, 0);
    EXPECT_NE(list.out.find("version: 2 (checksums checked)\n"), std::string::npos) << list.out;
    EXPECT_NE(list.out.find("      5000        5000  scrambled"), std::string::npos) << list.out;
    fs::remove_all(dir.file("one"));
    fs::create_directories(dir.file("one"));
    ToolRun one = velkaram(dir, "archive extract " + shell_quoted(dir.file("a.316")) + " DEMO.DMO -C " +
                                    shell_quoted(dir.file("one")));
    EXPECT_EQ(one.exit_code, 0) << one.err;
    EXPECT_EQ(fs::directory_iterator(dir.file("one"))->path().filename(), "demo.dmo");
}

// Whatever a name says, extract writes nothing outside its folder: escaping names and
// names that run through a link are refused, the others are written, exit code 1.
// --level reaches the compressor: every level reads back, the default is level 9, other
// levels give other bytes, and level 0 only stores.
TEST(ArchiveCommand, PackLevels) {
    TempDir dir;
    std::string text;
    for (int i = 0; i < 2000; ++i) text += "line " + std::to_string(i * 7919 % 1000) + " of a document\n";
    const std::string file = dir.write("doc.txt", text);
    auto pack = [&](const std::string& name, const std::string& flags) {
        const std::string out = dir.file(name);
        ToolRun r = velkaram(dir, "archive pack " + shell_quoted(out) + " " + shell_quoted(file) + flags);
        EXPECT_EQ(r.exit_code, 0) << flags << r.err;
        vexcode::ArchiveC archive;
        std::string error;
        EXPECT_TRUE(archive.open(out.c_str(), true, error)) << flags << error;
        int32_t size = 0;
        uint8_t* block = archive.load("doc.txt", &size);
        EXPECT_TRUE(block && std::string(reinterpret_cast<char*>(block), size_t(size)) == text) << flags;
        vexcode::free_bytes(block);
        return read_file(out);
    };
    const std::string by_default = pack("d.316", "");
    const std::string level9 = pack("9.316", " --level 9");
    const std::string level6 = pack("6.316", " --level 6");
    const std::string level1 = pack("1.316", " --level 1");
    const std::string level0 = pack("0.316", " --level 0");
    EXPECT_TRUE(by_default == level9);
    EXPECT_TRUE(level6 != level9);
    EXPECT_LT(level9.size(), level0.size());
    EXPECT_LT(level1.size(), level0.size());
    EXPECT_GT(level0.size(), text.size());
}

TEST(ArchiveCommand, ExtractStaysInsideItsFolder) {
    TempDir dir;
    // Written by the library: the tool's own pack refuses these names.
    std::vector<vexcode::ArchiveInput> entries;
    for (const char* name : {"../escaped", "/tmp/absolute-escape", "a/../../escaped2", "c:drive", "link/inside", "good"})
        entries.push_back({name, {'P'}});
    std::vector<uint8_t> bytes;
    std::string error;
    ASSERT_TRUE(vexcode::build_archive(entries, {}, bytes, error)) << error;
    dir.write("evil.316", std::string(bytes.begin(), bytes.end()));
    fs::create_directories(dir.file("target"));
    fs::create_directories(dir.file("elsewhere"));
    fs::create_directory_symlink(dir.file("elsewhere"), dir.file("target/link"));
    ToolRun r = velkaram(dir, "archive extract " + shell_quoted(dir.file("evil.316")) + " -C " +
                                  shell_quoted(dir.file("target")));
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.err.find("entry \"../escaped\": the name would leave the target folder; refused"), std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("entry \"link/inside\": \"" + dir.file("target") + "/link\" is not a folder (or is a link)"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(read_file(dir.file("target/good")), "P");
    EXPECT_FALSE(fs::exists(dir.file("escaped")));
    EXPECT_FALSE(fs::exists(dir.file("escaped2")));
    EXPECT_FALSE(fs::exists("/tmp/absolute-escape"));
    EXPECT_TRUE(fs::is_empty(dir.file("elsewhere")));
}

// append keeps the player's run bit, and the result lists as an archive behind the
// player's bytes; a player that already holds one is refused, as is any other program
// or file, an existing OUT without --replace, and an OUT that is an input even with it.
TEST(ArchiveCommand, AppendKeepsTheRunBit) {
    TempDir dir;
    const std::string player = dir.file("player");
    fs::copy_file(HALCYRNE_EXE, player);
    fs::permissions(player, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
    const std::string archive = dir.file("a.316");
    ASSERT_EQ(velkaram(dir, "archive pack " + shell_quoted(archive) + " " + shell_quoted(dir.write("x.txt", "x"))).exit_code, 0);
    const std::string out = dir.file("out");
    const std::string append = "archive append " + shell_quoted(player) + " " + shell_quoted(archive) + " -o ";
    for (const char* other : {VELKARAM_TOOL, "/bin/sh"}) {
        ToolRun r = velkaram(dir, "archive append " + shell_quoted(other) + " " + shell_quoted(archive) + " -o " +
                                      shell_quoted(out));
        EXPECT_EQ(r.exit_code, 1) << other;
        EXPECT_NE(r.err.find("is not the player (halcyrne); refused"), std::string::npos) << r.err;
    }
    const std::string existing = dir.write("existing", "keep me");
    ToolRun r = velkaram(dir, append + shell_quoted(existing));
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.err.find("already exists; choose another name, or give --replace"), std::string::npos) << r.err;
    EXPECT_EQ(read_file(existing), "keep me");
    for (const std::string& input : {player, archive}) {
        const std::string before = read_file(input);
        r = velkaram(dir, append + shell_quoted(input) + " --replace");
        EXPECT_EQ(r.exit_code, 1);
        EXPECT_NE(r.err.find("is one of the inputs; writing it would destroy it"), std::string::npos) << r.err;
        EXPECT_TRUE(read_file(input) == before) << input;
    }
    r = velkaram(dir, append + shell_quoted(existing) + " --replace");
    EXPECT_EQ(r.exit_code, 0) << r.err;
    r = velkaram(dir, append + shell_quoted(out));
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(read_file(out), read_file(player) + read_file(archive));
    struct stat st;
    ASSERT_EQ(::stat(out.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0750u);
    ToolRun list = velkaram(dir, "archive list --json " + shell_quoted(out));
    EXPECT_EQ(list.exit_code, 0) << list.err;
    EXPECT_EQ(parse_json(list.out)["base"], double(read_file(player).size()));

    r = velkaram(dir, "archive append " + shell_quoted(out) + " " + shell_quoted(archive) + " -o " +
                          shell_quoted(dir.file("twice")));
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.err.find("already holds an archive (at byte " + std::to_string(fs::file_size(player)) + ")"),
              std::string::npos)
        << r.err;
    EXPECT_FALSE(fs::exists(dir.file("twice")));
}

TEST(ArchiveCommand, UsageAndInputErrors) {
    TempDir dir;
    const std::string file = dir.write("f.txt", "x");
    const std::string junk = dir.write("junk.316", "no archive here");
    struct Case {
        std::string args;
        int exit_code;
        const char* says;
    } cases[] = {
        {"archive", 2, "which command?"},
        {"archive frobnicate", 2, "unknown command"},
        {"archive list", 2, "which archive?"},
        {"archive list a b", 2, "one ARCHIVE at a time"},
        {"archive list --bogus x", 2, "unknown option"},
        {"archive pack", 2, "which archive to write?"},
        {"archive pack o.316", 2, "which files to pack?"},
        {"archive pack o.316 --as ../x=f.txt", 2, "the entry name \"../x\" is refused"},
        {"archive pack o.316 --as /abs=f.txt", 2, "the entry name \"/abs\" is refused"},
        {"archive pack o.316 --as c:x=f.txt", 2, "the entry name \"c:x\" is refused"},
        {"archive pack o.316 --as a//b=f.txt", 2, "the entry name \"a//b\" is refused"},
        {"archive pack o.316 ..", 2, "the entry name \"..\" is refused"},
        {"archive pack f.txt f.txt", 1, "\"f.txt\" is also a FILE to pack"},
        {"archive pack o.316 f.txt --version 3", 2, "--version takes 0, 1 or 2"},
        {"archive pack o.316 --as =f.txt", 2, "--as takes NAME=FILE"},
        {"archive pack o.316 f.txt --level 10", 2, "--level takes a number from 0 to 9"},
        {"archive pack o.316 f.txt --level", 2, "--level takes a number from 0 to 9"},
        {"archive extract", 2, "which archive?"},
        {"archive extract a.316 -C", 2, "-C takes a folder"},
        {"archive append p a.316", 2, "-o OUT is missing"},
        {"archive append p", 2, "needs PLAYER and ARCHIVE"},
        {"archive list missing.316", 1, "Unable to open file!"},
        {"archive list junk.316", 1, "Unable to find compressed filesystem header!"},
        {"archive list .", 1, "not a regular file"},
        {"archive pack o.316 missing.txt", 1, "cannot read \"missing.txt\""},
        {"archive pack o.316 f.txt --as F.TXT=f.txt", 1, "is used twice"},
        {"archive pack nowhere/o.316 f.txt", 1, "cannot write \"nowhere/o.316\""},
        {"archive extract junk.316 -C nowhere", 1, "\"nowhere\" is not a folder"},
        {"archive append f.txt junk.316 -o out", 1, "\"f.txt\" is not the player (halcyrne); refused"},
    };
    for (const Case& c : cases) {
        ToolRun r = velkaram_in(dir, c.args);
        EXPECT_EQ(r.exit_code, c.exit_code) << c.args << "\n" << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << c.args << "\n" << r.err;
    }
    EXPECT_FALSE(fs::exists(dir.file("o.316")));
    EXPECT_FALSE(fs::exists(dir.file("out")));
    EXPECT_EQ(read_file(file), "x");
    for (const char* sub : {"list", "extract", "pack", "append"}) {
        ToolRun help = velkaram(dir, std::string("archive ") + sub + " --help");
        EXPECT_EQ(help.exit_code, 0);
        EXPECT_NE(help.out.find(std::string("Usage: velkaram archive ") + sub), std::string::npos);
    }
    EXPECT_NE(velkaram(dir, "--help").out.find("archive"), std::string::npos);
}

// A damaged entry is listed with its reason and makes the exit code 1.
TEST(ArchiveCommand, ListReportsADamagedEntry) {
    TempDir dir;
    const std::string file = dir.write("f.txt", "some text to check");
    const std::string out = dir.file("a.316");
    ASSERT_EQ(velkaram(dir, "archive pack " + shell_quoted(out) + " " + shell_quoted(file) + " --store").exit_code, 0);
    std::string bytes = read_file(out);
    bytes[48] ^= 0x55;  // the first stored byte of the entry
    dir.write("a.316", bytes);
    ToolRun r = velkaram(dir, "archive list " + shell_quoted(out));
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.out.find("  NO      f.txt"), std::string::npos) << r.out;
    EXPECT_NE(r.err.find("entry \"f.txt\" cannot be read: CRC error!"), std::string::npos) << r.err;
}

// An archive whose document uses a class that neither the player nor a library it
// stages provides would stop the player with "Propably missing DLL.": pack and append
// still write it, and say so, naming the class.
TEST(ArchiveCommand, PackAndAppendWarnOfAClassNoLibraryInTheArchiveProvides) {
    TempDir dir;
    const std::string example = std::string(VK_PLUGIN_DIR) + "/example";
    dir.write("demo.json", R"({"format_version": 1, "scene": {"layers": [{"effects": [{"class_name": "Box effect"}]}]}})");
    ASSERT_EQ(velkaram_in(dir, "build demo.json -o demo.dmo --plugins " + shell_quoted(example)).exit_code, 0);
    dir.write("plugins.lst", "example.so\n");
    dir.write("none.lst", "# nothing\n");
    fs::copy_file(HALCYRNE_EXE, dir.file("halcyrne"));
    const std::string library = shell_quoted(example + "/example.so");
    struct Case {
        std::string pack;  // what is packed besides demo.dmo
        bool warned;
    };
    const Case cases[] = {
        {"", true},
        {library, true},  // carried, but no plugins.lst names it: the player stages nothing
        {"--as plugins.lst=none.lst " + library, true},
        {"plugins.lst " + library, false},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pack);
        const std::string archive = "a" + std::to_string(n) + ".316", program = "p" + std::to_string(n++);
        for (const std::string& args : {"archive pack " + archive + " demo.dmo " + c.pack,
                                        "archive append halcyrne " + archive + " -o " + program}) {
            ToolRun r = velkaram_in(dir, args);
            EXPECT_EQ(r.exit_code, 0) << args << "\n" << r.err;
            const bool warned = r.err.find("warning: ") != std::string::npos;
            EXPECT_EQ(warned, c.warned) << args << "\n" << r.err;
            if (c.warned) {
                EXPECT_NE(r.err.find("Effect Box effect"), std::string::npos) << r.err;
                EXPECT_NE(r.err.find("Propably missing DLL."), std::string::npos) << r.err;
            }
        }
        EXPECT_TRUE(fs::exists(dir.file(program)));
    }
}
