#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "PlayerFixtures.h"
#include "archive/ArchiveC.h"
#include "archive/ArchiveWriter.h"
#include "helpers/TempDir.h"
#include "player/BuiltinClasses.h"
#include "player/PluginStaging.h"
#include "support/RuntimeException.h"

// Staging the plugin libraries that a demo carries in its archive, and the player
// that travels as one file: its archive appended, played from an empty folder.

using namespace fixtures;
using testing_helpers::TempDir;
namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<uint8_t>;

Bytes bytes_of(const std::string& s) { return Bytes(s.begin(), s.end()); }

std::vector<std::string> files_in(const std::string& folder) {
    std::vector<std::string> names;
    if (fs::is_directory(folder))
        for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Points the temporary folder at `path` while it lives.
struct TempFolderOverride {
    std::string saved;
    bool had;
    explicit TempFolderOverride(const std::string& path) {
        const char* old = std::getenv("TMPDIR");
        had = old != nullptr;
        if (had) saved = old;
        setenv("TMPDIR", path.c_str(), 1);
    }
    ~TempFolderOverride() {
        if (had)
            setenv("TMPDIR", saved.c_str(), 1);
        else
            unsetenv("TMPDIR");
    }
};

// An archive file of the given entries.
std::string write_archive(const TempDir& dir, const std::string& name, const std::vector<vexcode::ArchiveInput>& in) {
    Bytes bytes;
    std::string error;
    EXPECT_TRUE(vexcode::build_archive(in, {}, bytes, error)) << error;
    return dir.write(name, std::string(bytes.begin(), bytes.end()));
}

std::string thrown_by(const std::function<void()>& f) {
    try {
        f();
    } catch (const vexcode::RuntimeException& e) {
        EXPECT_STREQ(e.source_file(), "DemoPlayer");
        return e.message();
    }
    return "<nothing thrown>";
}

}  // namespace

TEST(PluginList, ParsingRules) {
    const std::string text = "# plugins\r\n  glow.so\t\r\n\r\n   \n\t  # indented comment\nzoom.so";
    const std::string with_nul = std::string("a.so\0b.so\r", 10);
    auto lines = player::parse_plugin_list(text.data(), text.size());
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0].text, "# plugins");
    EXPECT_EQ(lines[1].text, "glow.so");
    EXPECT_EQ(lines[1].line, 2);
    EXPECT_EQ(lines[2].text, "# indented comment");
    EXPECT_EQ(lines[3].text, "zoom.so");
    EXPECT_EQ(lines[3].line, 6);
    lines = player::parse_plugin_list(with_nul.data(), with_nul.size());
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1].text, "b.so");
    EXPECT_TRUE(player::parse_plugin_list("", 0).empty());
}

// The folder is made private, staging writes exactly the listed libraries (an empty
// one as an empty file), and clean-up removes library files only.
TEST(PluginStaging, StagesTheListedLibrariesIntoAPrivateFolder) {
    TempDir dir;
    TempFolderOverride tmp(dir.path());
    const std::string folder = player::make_plugin_folder();
    EXPECT_EQ(folder, dir.file("kosm316"));
    struct stat st;
    ASSERT_EQ(::lstat(folder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    std::string path = write_archive(dir, "a.316",
                                     {{"glow.so", bytes_of("GLOW")}, {"empty.so", {}}, {"unlisted.so", bytes_of("x")}});
    vexcode::ArchiveC archive;
    std::string error;
    ASSERT_TRUE(archive.open(path.c_str(), true, error)) << error;
    const std::string list = "#empty.so\r\n  GLOW.so \r\nempty.so\n";
    std::ofstream(folder + "/notes.txt") << "kept";
    player::stage_plugins(folder, player::parse_plugin_list(list.data(), list.size()), archive);
    EXPECT_EQ(files_in(folder), (std::vector<std::string>{"GLOW.so", "empty.so", "notes.txt"}));
    EXPECT_EQ(testing_helpers::read_file(folder + "/GLOW.so"), "GLOW");
    EXPECT_EQ(fs::file_size(folder + "/empty.so"), 0u);

    player::delete_plugin_files(folder);
    EXPECT_EQ(files_in(folder), (std::vector<std::string>{"notes.txt"}));
}

// Every failure of staging, with its message; names that would leave the folder are
// refused as missing, and nothing is written outside it.
TEST(PluginStaging, Failures) {
    TempDir dir;
    TempFolderOverride tmp(dir.path());
    std::string path = write_archive(dir, "a.316",
                                     {{"../x.so", bytes_of("X")}, {"sub/y.so", bytes_of("Y")}, {"ok.so", bytes_of("OK")},
                                      {"c:z.so", bytes_of("Z")}, {"..", bytes_of("D")}});
    vexcode::ArchiveC archive;
    std::string error;
    ASSERT_TRUE(archive.open(path.c_str(), true, error)) << error;
    const std::string folder = player::make_plugin_folder();
    struct Case {
        const char* line;
        std::string message;
    } cases[] = {
        {"../x.so", "Plugin \"../x.so\" is missing in file archive!"},
        {"..\\x.so", "Plugin \"..\\x.so\" is missing in file archive!"},
        {"sub/y.so", "Plugin \"sub/y.so\" is missing in file archive!"},
        {"c:z.so", "Plugin \"c:z.so\" is missing in file archive!"},
        {"..", "Plugin \"..\" is missing in file archive!"},
        {"absent.so", "Plugin \"absent.so\" is missing in file archive!"},
    };
    for (const Case& c : cases) {
        auto list = player::parse_plugin_list(c.line, std::strlen(c.line));
        EXPECT_EQ(thrown_by([&] { player::stage_plugins(folder, list, archive); }), c.message) << c.line;
    }
    EXPECT_FALSE(fs::exists(dir.file("x.so")));
    EXPECT_TRUE(files_in(folder).empty());

    // The first failure ends staging; what was written before it stays.
    const std::string list = "ok.so\nabsent.so\n";
    thrown_by([&] { player::stage_plugins(folder, player::parse_plugin_list(list.data(), list.size()), archive); });
    EXPECT_EQ(files_in(folder), (std::vector<std::string>{"ok.so"}));

    player::delete_plugin_files(folder);
    fs::create_directories(folder + "/ok.so");
    player::delete_plugin_files(folder);  // a folder named like a library stays
    EXPECT_EQ(thrown_by([&] { player::stage_plugins(folder, player::parse_plugin_list("ok.so", 5), archive); }),
              "Unable to store temp plugin \"" + folder + "/ok.so\"");
    EXPECT_EQ(files_in(folder), (std::vector<std::string>{"ok.so"})) << "no temporary file left";
    fs::remove_all(folder);

    // A folder that another user could reach, or a link, is refused.
    const std::string expected = "Can't create temp directory for plugins!\n\n\"" + folder + "\"";
    fs::create_directories(folder);
    ::chmod(folder.c_str(), 0755);
    EXPECT_EQ(thrown_by([] { player::make_plugin_folder(); }), expected);
    fs::remove(folder);
    fs::create_directories(dir.file("elsewhere"));
    ::chmod(dir.file("elsewhere").c_str(), 0700);
    fs::create_directory_symlink(dir.file("elsewhere"), folder);
    EXPECT_EQ(thrown_by([] { player::make_plugin_folder(); }), expected);
    fs::remove(folder);
    std::ofstream(folder) << "a file";
    EXPECT_EQ(thrown_by([] { player::make_plugin_folder(); }), expected);
}

namespace {

struct ProgramRun {
    int exit_code = -1;
    std::string err;
};

// Runs `command` in `folder` with the temporary folder at `tmp`.
ProgramRun run_in(const TempDir& scratch, const std::string& folder, const std::string& tmp,
                  const std::string& command) {
    const std::string err = scratch.file("stderr.txt");
    const std::string line = "cd '" + folder + "' && TMPDIR='" + tmp + "' VELKARAM_DEBUG=1 " + command + " 2>'" + err + "'";
    const int status = std::system(line.c_str());
    ProgramRun r;
    r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.err = testing_helpers::read_file(err);
    return r;
}

// A 160 x 120 demo of `length` ticks with one of the example plugin's Box effects.
Bytes box_document(int32_t length, const std::string& music = "") {
    ClassFactoryC factory;
    player::register_builtin_classes(factory);
    factory.load_plugins(kExamplePlugins.c_str());
    return build_document(factory, [&](DocumentParts& d) {
        d.music = music;
        d.scene.set_size(160, 120);
        d.scene.set_length(length);
        DemoLayerC* layer = add_layer(d.scene, 0, 0, length);
        add_box(factory, layer, Vec2C{80, 60}, Vec2C{40, 40}, RgbaC(1, 0, 0, 1), 0, length);
    });
}

// The player with the archive of `entries` appended, as one runnable file.
std::string appended_player(const TempDir& dir, const std::vector<vexcode::ArchiveInput>& entries) {
    Bytes archive;
    std::string error;
    EXPECT_TRUE(vexcode::build_archive(entries, {}, archive, error)) << error;
    std::string player = testing_helpers::read_file(HALCYRNE_EXE);
    player.append(archive.begin(), archive.end());
    fs::create_directories(dir.file("bin"));
    const std::string path = dir.write("bin/demo-player", player);
    fs::permissions(path, fs::perms::owner_all);
    return path;
}

}  // namespace

// A demo that travels as one file plays from an empty folder: the archive's list stages
// the example plugin into the temporary folder, the player loads it from there and
// plays the document from the archive, and the library is gone after the run (the
// folder stays). A start that fails leaves its staged files, which the next start clears.
TEST(ArchivePlayer, PlaysFromAnEmptyFolderAndCleansUp) {
    TempDir dir;
    fs::create_directories(dir.file("empty"));
    fs::create_directories(dir.file("tmp"));
    const std::string tmp = dir.file("tmp"), staged = dir.file("tmp/kosm316");
    const Bytes plugin = bytes_of(testing_helpers::read_file(kExamplePlugins + "/example.so"));
    const Bytes list = bytes_of("# the example effects\r\n  example.so\r\n");

    // A document that does not load: the start fails after staging.
    std::string player = appended_player(dir, {{"demo.dmo", bytes_of("not a demo")},
                                               {"plugins.lst", list},
                                               {"example.so", plugin}});
    ProgramRun failed = run_in(dir, dir.file("empty"), tmp,
                               "env -u DISPLAY -u WAYLAND_DISPLAY '" + player + "' --no-dialog --windowed");
    EXPECT_EQ(failed.exit_code, 255);
    EXPECT_NE(failed.err.find("Load Error: Failed to load demo data into demo-system!\n"), std::string::npos)
        << failed.err;
    EXPECT_NE(failed.err.find("FACTORY: Loading plugin example.so"), std::string::npos) << failed.err;
    EXPECT_EQ(files_in(staged), (std::vector<std::string>{"example.so"}));
    EXPECT_TRUE(testing_helpers::read_file(staged + "/example.so") == std::string(plugin.begin(), plugin.end()));
    std::ofstream(staged + "/left-over.so") << "from a crashed run";

    // The real demo plays and leaves the folder empty. Its music is looked for beside
    // the program first, then in the folder it is started from; missing, that is said.
    player = appended_player(dir, {{"demo.dmo", box_document(205, "music/chime.ogg")},
                                   {"plugins.lst", list},
                                   {"example.so", plugin}});
    ProgramRun silent = run_in(dir, dir.file("empty"), tmp, "'" + player + "' --no-dialog --windowed");
    EXPECT_EQ(silent.exit_code, 0) << silent.err;
    EXPECT_NE(silent.err.find("halcyrne: the music file \"music/chime.ogg\" that the document names could not be "
                              "opened (looked for \"" + dir.file("bin/music/chime.ogg") + "\", \"" +
                              dir.file("bin/chime.ogg") + "\", \"music/chime.ogg\", \"chime.ogg\"); playing on the "
                              "clock\n"),
              std::string::npos)
        << silent.err;
    fs::create_directories(dir.file("bin/music"));
    fs::copy_file(std::string(VK_TEST_DATA) + "/chime.ogg", dir.file("bin/music/chime.ogg"));
    ProgramRun played = run_in(dir, dir.file("empty"), tmp, "'" + player + "' --no-dialog --windowed");
    EXPECT_EQ(played.exit_code, 0) << played.err;
    EXPECT_EQ(played.err.find("the music file"), std::string::npos) << played.err;
    EXPECT_NE(played.err.find("FACTORY: Loading plugin example.so"), std::string::npos) << played.err;
    EXPECT_EQ(played.err.find("left-over"), std::string::npos) << "cleared before loading";
    EXPECT_TRUE(fs::is_directory(staged)) << "the folder stays for the next run";
    EXPECT_TRUE(files_in(staged).empty()) << "without the libraries";
    EXPECT_TRUE(files_in(dir.file("empty")).empty());
}

// A program whose appended archive is damaged (cut short, as by a broken download) says
// so, and plays nothing else: not a demo.dmo in the current folder either.
TEST(ArchivePlayer, ADamagedAppendedArchiveIsReported) {
    TempDir dir;
    fs::create_directories(dir.file("here"));
    fs::create_directories(dir.file("tmp"));
    const Bytes document = box_document(205);
    dir.write("here/demo.dmo", std::string(document.begin(), document.end()));
    const std::string player = appended_player(dir, {{"demo.dmo", document}});
    fs::resize_file(player, fs::file_size(player) - 10);
    ProgramRun r = run_in(dir, dir.file("here"), dir.file("tmp"),
                          "env -u DISPLAY -u WAYLAND_DISPLAY '" + player + "' --no-dialog --windowed");
    EXPECT_EQ(r.exit_code, 255);
    EXPECT_NE(r.err.find("File system error: The demo archive in \"" + player + "\" is damaged and cannot be read:"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(r.err.find("Loading plugin"), std::string::npos) << r.err;
}

// The archive's other branches: "demo.dmo" missing, and a list line that would leave
// the folder, which stages nothing and is shown as a missing plugin.
TEST(ArchivePlayer, MissingDocumentAndEscapingListLine) {
    TempDir dir;
    fs::create_directories(dir.file("empty"));
    fs::create_directories(dir.file("tmp"));
    const std::string tmp = dir.file("tmp");
    const std::string no_display = "env -u DISPLAY -u WAYLAND_DISPLAY ";

    std::string player = appended_player(dir, {{"readme.txt", bytes_of("no demo here")}});
    ProgramRun r = run_in(dir, dir.file("empty"), tmp, no_display + "'" + player + "' --no-dialog --windowed");
    EXPECT_EQ(r.exit_code, 255);
    EXPECT_NE(r.err.find("File system error: Unable to load demo data from file system!\n"), std::string::npos)
        << r.err;
    EXPECT_FALSE(fs::exists(dir.file("tmp/kosm316"))) << "nothing to stage without a list";

    player = appended_player(dir, {{"demo.dmo", bytes_of("x")},
                                   {"plugins.lst", bytes_of("../x.so\n")},
                                   {"../x.so", bytes_of("planted")}});
    r = run_in(dir, dir.file("empty"), tmp, no_display + "'" + player + "' --no-dialog --windowed");
    EXPECT_EQ(r.exit_code, 0) << "the exception box's result code";
    EXPECT_NE(r.err.find("Plugin \"../x.so\" is missing in file archive!"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(dir.file("tmp/x.so")));
    EXPECT_TRUE(files_in(dir.file("tmp/kosm316")).empty());
}

// Staging that stops part-way (a listed library missing from the archive) shows the
// exception box and leaves what it had written: the plugins count as staged only once
// staging has returned. The next start clears them before it stages its own.
TEST(ArchivePlayer, AStagingThatStopsLeavesItsLibrariesForTheNextStart) {
    TempDir dir;
    fs::create_directories(dir.file("empty"));
    fs::create_directories(dir.file("tmp"));
    const std::string tmp = dir.file("tmp"), staged = dir.file("tmp/kosm316");
    const Bytes plugin = bytes_of(testing_helpers::read_file(kExamplePlugins + "/example.so"));
    std::string player = appended_player(dir, {{"demo.dmo", box_document(205)},
                                               {"plugins.lst", bytes_of("example.so\nmissing.so\n")},
                                               {"example.so", plugin}});
    ProgramRun r = run_in(dir, dir.file("empty"), tmp,
                          "env -u DISPLAY -u WAYLAND_DISPLAY '" + player + "' --no-dialog --windowed");
    EXPECT_EQ(r.exit_code, 0) << "the exception box's result code";
    EXPECT_NE(r.err.find("Plugin \"missing.so\" is missing in file archive!"), std::string::npos) << r.err;
    EXPECT_EQ(files_in(staged), (std::vector<std::string>{"example.so"}));

    ClassFactoryC factory;
    player::register_builtin_classes(factory);
    const Bytes plain = build_document(factory, [](DocumentParts& d) {
        d.scene.set_size(160, 120);
        d.scene.set_length(205);
    });
    player = appended_player(dir, {{"demo.dmo", plain}, {"plugins.lst", bytes_of("# nothing to stage\n")}});
    ProgramRun played = run_in(dir, dir.file("empty"), tmp, "'" + player + "' --no-dialog --windowed");
    EXPECT_EQ(played.exit_code, 0) << played.err;
    EXPECT_EQ(played.err.find("Loading plugin example.so"), std::string::npos) << "cleared before loading";
    EXPECT_TRUE(fs::is_directory(staged));
    EXPECT_TRUE(files_in(staged).empty());
}

// Beside the player, an archive named like it with the extension ".316" is found too.
TEST(ArchivePlayer, FindsTheSiblingArchive) {
    TempDir dir;
    fs::create_directories(dir.file("empty"));
    fs::create_directories(dir.file("bin"));
    const std::string player = dir.file("bin/demo-player.bin");
    fs::copy_file(HALCYRNE_EXE, player);
    write_archive(dir, "bin/demo-player.316", {{"readme.txt", bytes_of("no demo here")}});
    ProgramRun r = run_in(dir, dir.file("empty"), dir.path(),
                          "env -u DISPLAY -u WAYLAND_DISPLAY '" + player + "' --no-dialog --windowed");
    EXPECT_EQ(r.exit_code, 255);
    EXPECT_NE(r.err.find("File system error: Unable to load demo data from file system!\n"), std::string::npos)
        << r.err;
}
