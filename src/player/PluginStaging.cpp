#include "player/PluginStaging.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

#include "archive/ArchiveC.h"
#include "platform/Paths.h"
#include "support/Alloc.h"
#include "support/OutputFile.h"
#include "support/RuntimeException.h"

namespace player {

namespace {

// Staging failures name the start-up unit as their source, whatever file holds them.
#define STAGING_THROW(...) throw ::vexcode::RuntimeException(::vexcode::SourceLoc{"DemoPlayer", __LINE__}, __VA_ARGS__)

bool is_blank(char c) { return c == ' ' || c == '\t'; }

bool ends_with(const std::string& s, const std::string& suffix) {
    return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// A name that stays inside the folder: no separator of either kind, no drive colon, and
// not one of the two directory names.
bool is_plain_file_name(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find_first_of("/\\:") == std::string::npos;
}

}  // namespace

std::vector<PluginListLine> parse_plugin_list(const char* text, size_t size) {
    std::vector<PluginListLine> list;
    std::string line;
    int number = 1;
    auto finish = [&] {
        size_t first = 0, last = line.size();
        while (first < last && is_blank(line[first])) ++first;
        while (last > first && is_blank(line[last - 1])) --last;
        if (last > first) list.push_back({line.substr(first, last - first), number});
        line.clear();
        ++number;
    };
    for (size_t i = 0; i < size; ++i) {
        char c = text[i];
        if (c == '\n' || c == '\0')
            finish();
        else if (c != '\r')
            line.push_back(c);
    }
    finish();
    return list;
}

std::string make_plugin_folder() {
    std::string temp = platform::temp_directory();
    if (temp.empty() || temp.size() >= PATH_MAX) STAGING_THROW("Can't get path to system temp directory!");
    if (temp.back() != '/') temp.push_back('/');
    std::string folder = temp + "kosm316";
    if (platform::make_private_folder(folder) != platform::PrivateFolder::kReady)
        STAGING_THROW("Can't create temp directory for plugins!\n\n\"%s\"", folder.c_str());
    return folder;
}

void delete_plugin_files(const std::string& folder) {
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return;
    const std::string suffix = platform::library_suffix();
    while (dirent* e = ::readdir(dir)) {
        std::string name = e->d_name;
        if (!ends_with(name, suffix)) continue;
        std::string path = folder + "/" + name;
        struct stat st;
        // Files and links only: unlink never follows a link, and a folder stays.
        if (::lstat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) ::unlink(path.c_str());
    }
    ::closedir(dir);
}

void stage_plugins(const std::string& folder, const std::vector<PluginListLine>& list, vexcode::ArchiveC& archive) {
    for (const PluginListLine& line : list) {
        const std::string& name = line.text;
        if (name.empty() || name[0] == '#') continue;
        int32_t size = 0;
        uint8_t* block = is_plain_file_name(name) ? archive.load(name.c_str(), &size) : nullptr;
        if (!block) STAGING_THROW("Plugin \"%s\" is missing in file archive!", name.c_str());

        const std::string target = folder + "/" + name;
        // The temporary beside the library keeps the library's suffix, so a run that
        // dies here leaves a file the next start clears.
        vexcode::OutputFile out;
        std::string error;
        if (!out.open(target, error)) {
            vexcode::free_bytes(block);
            STAGING_THROW("Unable to create temp plugin \"%s\"", target.c_str());
        }
        bool stored = out.write(block, size_t(size), error);
        vexcode::free_bytes(block);
        stored = stored && out.commit(true, error);
        if (!stored) STAGING_THROW("Unable to store temp plugin \"%s\"", target.c_str());
    }
}

}  // namespace player
