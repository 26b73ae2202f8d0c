// The archive's plugin list: parsed from arbitrary bytes and then staged from an
// archive whose entries include names that try to leave the staging folder. Whatever
// the list says, staging writes only plain file names directly into its own folder
// and throws nothing but its own located error.
#include <dirent.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "archive/ArchiveC.h"
#include "archive/ArchiveWriter.h"
#include "player/PluginStaging.h"
#include "support/RuntimeException.h"

namespace {

std::string g_root;     // a private folder for this process
std::string g_folder;   // the staging folder inside it
std::string g_archive;  // path of the archive file

void fail(const char* what, const std::string& detail) {
    std::fprintf(stderr, "fuzz_plugin_list: %s: %s\n", what, detail.c_str());
    std::abort();
}

std::vector<std::string> entries(const std::string& folder) {
    std::vector<std::string> names;
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (dirent* e = ::readdir(dir)) {
            std::string n = e->d_name;
            if (n != "." && n != "..") names.push_back(n);
        }
        ::closedir(dir);
    }
    return names;
}

void remove_tree(const std::string& path) {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) return;
    if (S_ISDIR(st.st_mode)) {
        for (const std::string& n : entries(path)) remove_tree(path + "/" + n);
        ::rmdir(path.c_str());
    } else {
        ::unlink(path.c_str());
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    char templ[] = "/tmp/fuzz-plugin-list-XXXXXX";
    if (!::mkdtemp(templ)) return 0;
    g_root = templ;
    std::atexit([] { remove_tree(g_root); });
    g_folder = g_root + "/stage";
    ::mkdir(g_folder.c_str(), 0700);
    std::vector<vexcode::ArchiveInput> in = {
        {"a.so", {'A'}},       {"B.so", {}},           {"../up.so", {'U'}}, {"sub/x.so", {'X'}},
        {"/abs.so", {'P'}},    {"c:drive.so", {'C'}},  {"..", {'D'}},       {".", {'E'}},
        {"sub\\y.so", {'Y'}},  {"plugins.lst", {'L'}}, {"demo.dmo", {'M'}},
    };
    std::vector<uint8_t> bytes;
    std::string error;
    if (!vexcode::build_archive(in, {}, bytes, error)) fail("archive", error);
    g_archive = g_root + "/a.316";
    FILE* f = std::fopen(g_archive.c_str(), "wb");
    if (!f || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) fail("write", g_archive);
    std::fclose(f);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (g_root.empty()) LLVMFuzzerInitialize(nullptr, nullptr);
    const auto list = player::parse_plugin_list(reinterpret_cast<const char*>(data), size);
    for (const player::PluginListLine& line : list) {
        if (line.text.empty()) fail("empty line kept", "");
        const char first = line.text.front(), last = line.text.back();
        if (first == ' ' || first == '\t' || last == ' ' || last == '\t') fail("untrimmed line", line.text);
        if (line.text.find_first_of(std::string("\n\r\0", 3)) != std::string::npos) fail("separator in line", line.text);
        if (line.line < 1) fail("line number", std::to_string(line.line));
    }

    vexcode::ArchiveC archive;
    std::string error;
    if (!archive.open(g_archive.c_str(), true, error)) fail("open", error);
    try {
        player::stage_plugins(g_folder, list, archive);
    } catch (const vexcode::RuntimeException&) {
        // A name that is missing or refused ends staging with the start-up's box.
    }
    archive.close();

    // Nothing may appear beside the staging folder, and inside it only plain names.
    for (const std::string& n : entries(g_root))
        if (n != "stage" && n != "a.316") fail("written outside the folder", n);
    for (const std::string& n : entries(g_folder)) {
        if (n.find('/') != std::string::npos) fail("not a plain name", n);
        struct stat st;
        if (::lstat((g_folder + "/" + n).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) fail("not a plain file", n);
    }
    player::delete_plugin_files(g_folder);
    for (const std::string& n : entries(g_folder)) remove_tree(g_folder + "/" + n);
    return 0;
}
