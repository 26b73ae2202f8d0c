#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

class ClassFactoryC;

namespace velkaram {

struct BuiltVersion;

// The whole file at `path`; false with the reason in `why` (a missing file, a folder, a
// read error).
bool read_file(const std::string& path, std::string& bytes, std::string& why);

// Builds the preview's source as it is on disk, a description (built in memory) or a
// document, and loads it beside the version playing. From one thread at a time.
class Builder {
public:
    // `source` as the user gave it, for messages; the factory is the player's.
    Builder(ClassFactoryC& factory, const std::string& source);

    // Builds and loads the source into `out`: its document, or why it failed; what it
    // names, its music, its boxes and how long it took. Boxes raised meanwhile are
    // recorded into `out` and open no window.
    void build(BuiltVersion& out);
    // The document bytes of the last good build.
    const std::vector<uint8_t>& bytes() const { return bytes_; }

    const std::string& source() const { return source_; }
    const std::filesystem::path& folder() const { return folder_; }

private:
    ClassFactoryC& factory_;
    const std::string source_;
    const std::filesystem::path path_;    // absolute
    const std::filesystem::path folder_;  // the path's folder
    std::vector<uint8_t> bytes_;
};

}  // namespace velkaram
