/*
 * Finds the files that a description's JSON names and the places where its music may lie, and
 * wraps a platform::FileWatcher so that its failures and notes go to stderr instead of stopping
 * the preview. named_files_of_description walks the whole parsed tree and fills a NamedFiles,
 * which SourceWatcher::watch then takes as the full set to watch. resolve_music and music_note use
 * the same candidate list from music_paths, so the path played, the paths watched and the paths
 * reported agree.
 */
#include "velkaram/SourceWatcher.h"

#include "velkaram/ShaderCheck.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include <nlohmann/json.hpp>

#include "player/MusicClock.h"

namespace velkaram {

namespace fs = std::filesystem;
using json = nlohmann::ordered_json;

std::vector<std::string> music_paths(const std::string& name, const std::string& folder) {
    std::vector<std::string> paths;
    for (const std::string& c : player::music_file_candidates(name, folder)) {
        std::error_code ec;
        // The error_code overload keeps a failing absolute() from throwing. lexically_normal folds
        // "." and "x/.." parts, so "/d/songs/../a.ogg" becomes "/d/a.ogg" and compares equal to
        // the plain path.
        paths.push_back(fs::absolute(c, ec).lexically_normal().string());
    }
    return paths;
}

std::string resolve_music(const std::string& name, const std::string& folder) {
    for (const std::string& c : music_paths(name, folder)) {
        std::error_code ec;
        // Candidates are tried in music_paths order and the first regular file wins; a directory
        // of that name is passed over.
        if (fs::is_regular_file(c, ec)) return c;
    }
    return {};
}

std::string music_note(const std::string& name, const std::string& folder) {
    std::string tried;
    // Each candidate is quoted and joined with ", ", for example "/d/a.ogg", "/w/a.ogg".
    for (const std::string& c : music_paths(name, folder)) tried += (tried.empty() ? "\"" : ", \"") + c + "\"";
    return "the music file \"" + name + "\" that the document names is not there (looked for " + tried +
           "); playing without it";
}

bool named_files_of_description(const std::string& text, const std::string& folder, NamedFiles& named) {
    // Parsed without exceptions, so malformed text gives a discarded value and a false return
    // rather than a throw.
    json root = json::parse(text, nullptr, false);
    if (root.is_discarded()) return false;
    const fs::path base(folder);
    // Names are joined to the folder and normalised but not made absolute, unlike the music
    // candidates.
    auto resolved = [&](const std::string& name) { return (base / name).lexically_normal().string(); };
    // An explicit stack of pointers into root replaces recursion. root outlives the loop, so the
    // pointers stay valid, and values are visited last-in first-out rather than in document order.
    std::vector<const json*> stack{&root};
    while (!stack.empty()) {
        const json* v = stack.back();
        stack.pop_back();
        if (v->is_array()) {
            for (const json& e : *v) stack.push_back(&e);
            continue;
        }
        if (!v->is_object()) continue;
        // Objects at any depth contribute these keys; missing, non-string and empty values add
        // nothing.
        for (const char* key : {"file", "alpha_map", "chunks_file"}) {
            auto f = v->find(key);
            if (f == v->end() || !f->is_string() || f->get<std::string>().empty()) continue;
            named.files.push_back(resolved(f->get<std::string>()));
        }
        auto cls = v->find("class_name");
        auto file = v->find("file");
        if (cls != v->end() && cls->is_string() && file != v->end() && file->is_string() &&
            (*cls == "LW 3D Scene" || *cls == "Image-zoom"))
            named.folders.push_back(fs::path(resolved(file->get<std::string>())).parent_path().string());
        // A shader is rebuilt when a file it includes is saved, too.
        if (cls != v->end() && cls->is_string() && file != v->end() && file->is_string() && *cls == "GLSL shader")
            for (const std::string& f : shader_files(base.string(), file->get<std::string>()))
                if (std::find(named.files.begin(), named.files.end(), f) == named.files.end()) named.files.push_back(f);
        // Children that are objects or arrays are pushed after this object's own keys are read, so
        // a "file" nested inside another object is found too.
        for (const auto& [key, value] : v->items())
            if (value.is_structured()) stack.push_back(&value);
    }
    // Only the top-level "music" key counts; a document that is an array names no music.
    if (root.is_object()) {
        auto m = root.find("music");
        if (m != root.end() && m->is_string() && !m->get<std::string>().empty()) {
            named.music = resolve_music(m->get<std::string>(), base.string());
            for (const std::string& c : music_paths(m->get<std::string>(), base.string())) named.files.push_back(c);
        }
    }
    return true;
}

void SourceWatcher::say_unavailable() const {
    if (!watcher_.ok())
        std::fprintf(stderr, "velkaram preview: %s; the preview will not reload\n", watcher_.error().c_str());
}

void SourceWatcher::watch(const NamedFiles& named) {
    // The failure itself is reported by say_unavailable, so this returns silently.
    if (!watcher_.ok()) return;
    if (!watcher_.watch(named.files, named.folders))
        std::fprintf(stderr, "velkaram preview: %s\n", watcher_.error().c_str());
}

std::vector<std::string> SourceWatcher::wait(int timeout_ms, int quiet_ms, int longest_ms) {
    std::vector<std::string> changed = watcher_.wait(timeout_ms, quiet_ms, longest_ms);
    // Notes are printed after every wait, whether files changed or the wait timed out.
    for (const std::string& note : watcher_.take_notes())
        std::fprintf(stderr, "velkaram preview: %s\n", note.c_str());
    return changed;
}

}  // namespace velkaram
