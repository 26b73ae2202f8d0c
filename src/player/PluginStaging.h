#pragma once

#include <string>
#include <vector>

namespace vexcode {
class ArchiveC;
}

namespace player {

// The plugin libraries a demo carries in its archive must be files before they can be
// loaded. Start-up writes the libraries named by the archive's "plugins.lst" into a
// private folder under the temporary folder, loads them from there, and deletes them
// after the demo has played. The folder itself stays for the next run. Every failure throws a RuntimeException located in the
// start-up unit, which the start-up's exception box shows.

struct PluginListLine {
    std::string text;  // trimmed; a comment when it starts with "#"
    int line = 0;      // 1-based line number in the list
};

// Splits the list at line feeds and 0 bytes, drops every carriage return, trims spaces
// and tabs at both ends and drops the lines that are then empty.
std::vector<PluginListLine> parse_plugin_list(const char* text, size_t size);

// The folder "kosm316" in the temporary folder, created if needed. It must be a real
// directory of the current user that nobody else can reach; anything else throws.
std::string make_plugin_folder();

// Deletes every library file (the platform's library suffix) in the folder; files that
// cannot be deleted stay. Other files are not touched.
void delete_plugin_files(const std::string& folder);

// Writes every listed library (comments skipped) from the archive into the folder. A
// line that is not a plain file name (a path separator, a drive colon, "." or "..") is
// refused as if it were missing from the archive. Each file is written under a
// temporary name and renamed into place, so no half-written library is ever loaded.
void stage_plugins(const std::string& folder, const std::vector<PluginListLine>& list, vexcode::ArchiveC& archive);

}  // namespace player
