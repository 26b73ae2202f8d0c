#pragma once

#include <string>
#include <vector>

namespace velkaram {

// `velkaram preview SOURCE [--plugins DIR] [--from T] [--size WxH] [--windowed|
// --fullscreen] [--status]`: plays a description (built in memory) or a document in
// the player's own window and run loop, rebuilds it whenever it or a file it names is
// saved, and swaps the new version in at the same demo time. Keys pause, seek and loop.
// Exit code 0 after Esc or a close, 1 when the first version cannot be built or
// played, 2 for a usage error.
int run_preview_command(int argc, char** argv);

// The files a description names, resolved against its folder: `files` are watched
// one by one (pictures, alpha maps, chunk files, the music), `folders` whole (those of
// LightWave scenes, whose objects and textures lie beside them, and of picture
// sequences). `music` is the music's path, empty when none is named or none is found;
// every path where the music is looked for is among `files`, so that the music is
// picked up when it appears.
struct NamedFiles {
    std::vector<std::string> files;
    std::vector<std::string> folders;
    std::string music;
};
// False when `text` is not JSON (the build reports why).
bool named_files_of_description(const std::string& text, const std::string& folder, NamedFiles& named);

// The lines of a message over the picture, at most `columns` characters each: one
// line per line of the text (a loader's reason may have several), each broken at
// spaces where it can be, else cut.
std::vector<std::string> overlay_lines(const std::string& text, size_t columns);

}  // namespace velkaram
