#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

// A description in a folder of its own, naming its pictures relative to that folder
// as a bare name, with "./" and in a nested folder, and the ways a person names the
// description from one current folder or another. Every command must find the same
// pictures from each of them.
namespace description_folder {

// An 8 x 8 uncompressed 24-bit TGA of one colour.
inline std::string tga(uint8_t b, uint8_t g, uint8_t r) {
    std::string bytes(18, '\0');
    bytes[2] = 2;
    bytes[12] = 8;
    bytes[14] = 8;
    bytes[16] = 24;
    for (int i = 0; i < 64; ++i) bytes += std::string{char(b), char(g), char(r)};
    return bytes;
}

inline void write(const std::filesystem::path& path, const std::string& bytes) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

inline const char* description() {
    return R"({
  "format_version": 1,
  "scene": {"length": 4096, "width": 64, "height": 48, "background": [0.2, 0.3, 0.4, 1.0],
            "markers": [{"time": 2048, "name": "one"}]},
  "files": [
    {"item": {"class_name": "Image", "file": "logo.tga"}},
    {"item": {"class_name": "Image", "file": "./pics/a.tga"}},
    {"item": {"class_name": "Image", "file": "pics/deep/b.tga"}}
  ]
}
)";
}

// Writes the description and its pictures under ROOT/proj, and an empty ROOT/other.
inline void make(const std::filesystem::path& root) {
    write(root / "proj/demo.json", description());
    write(root / "proj/logo.tga", tga(10, 20, 30));
    write(root / "proj/pics/a.tga", tga(40, 50, 60));
    write(root / "proj/pics/deep/b.tga", tga(70, 80, 90));
    std::filesystem::create_directories(root / "other");
}

struct Place {
    const char* cwd;    // relative to the root
    const char* input;  // the description as named from there
};

// The description's own folder by its bare name and with "./", its parent, a sibling
// folder and a folder below it.
inline std::vector<Place> places() {
    return {{"proj", "demo.json"},
            {"proj", "./demo.json"},
            {".", "proj/demo.json"},
            {"other", "../proj/demo.json"},
            {"proj/pics/deep", "../../demo.json"}};
}

}  // namespace description_folder
