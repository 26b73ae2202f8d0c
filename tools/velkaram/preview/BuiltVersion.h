#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "document/LoadedDocument.h"
#include "velkaram/Description.h"
#include "velkaram/SourceWatcher.h"

namespace velkaram {

// The preview's clock for what it measures and reports, in milliseconds.
double now_ms();

// A version of the source, built and loaded beside the one playing.
struct BuiltVersion {
    bool ok = false;
    LoadedDocument document;
    DescriptionError error;  // when !ok: error.text() is the line to show
    std::string message;     // when !ok and the failure is not the description's
    NamedFiles named;
    bool named_ok = false;   // `named` is what the source names (it could be read)
    std::vector<std::string> boxes;  // raised while it was built and loaded: "caption: text"
    std::string music;       // the music file to play, resolved
    std::string music_note;  // when the document names music that is not there
    bool music_changed = false;
    double changed_at = 0.0;  // when the change was seen (the clock of now_ms)
    double build_ms = 0.0;  // all of it, reading and loading included
    double load_ms = 0.0;   // loading the built document
    double built_at = 0.0;
    uint64_t decoded = 0;     // pictures decoded by this build
    uint64_t from_cache = 0;  // pictures it took decoded from an earlier one
    uint64_t scenes_imported = 0;  // LightWave scenes its load imported
    uint64_t scenes_shared = 0;    // and those it shares with the version before
    std::vector<std::string> changed;

    std::string error_line() const { return message.empty() ? error.text() : message; }
};

}  // namespace velkaram
