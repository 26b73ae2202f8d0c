#pragma once

#include <string>
#include <vector>

#include "platform/FileWatcher.h"

namespace velkaram {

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

// The paths where the music a document names is looked for, as a render of the
// source looks for it (the source's folder, then the current one), absolute.
std::vector<std::string> music_paths(const std::string& name, const std::string& folder);
// The first of those that is there; empty when none is.
std::string resolve_music(const std::string& name, const std::string& folder);
// What the preview says when none of them is there.
std::string music_note(const std::string& name, const std::string& folder);

// What the preview watches for saves: the source and what the version playing names.
// Problems are said on stderr and never stop the preview; without notifications it
// plays on without reloading.
class SourceWatcher {
public:
    // Says once, at the start, when the system gives no notifications.
    void say_unavailable() const;
    // From now on exactly what `named` names (nothing without notifications).
    void watch(const NamedFiles& named);
    // Waits up to `timeout_ms` for saves, then until they have been quiet for `quiet_ms`
    // (at most `longest_ms` in all); the files that changed, empty after a timeout or a
    // wake. The watcher's own news (a folder gone or back, changes missed) goes to
    // stderr on the way.
    std::vector<std::string> wait(int timeout_ms, int quiet_ms, int longest_ms);
    // Ends a wait in progress (or the next one) at once; from any thread.
    void wake() { watcher_.wake(); }

private:
    platform::FileWatcher watcher_;
};

}  // namespace velkaram
