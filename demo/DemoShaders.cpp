#include <filesystem>
#include <string>

#include "DemoAssets.h"

namespace demo_assets {

namespace {

struct ShaderSource {
    const char* name;
    const char* text;
};

// demo/fx, read into the program when it is built (DemoShaders.inc, made by
// demo/CMakeLists.txt), so that the assets program alone writes everything.
const ShaderSource kShaders[] = {
#include "DemoShaders.inc"
};

}  // namespace

void write_shaders(const std::filesystem::path& folder) {
    for (const ShaderSource& s : kShaders) {
        const std::filesystem::path path = folder / s.name;
        std::filesystem::create_directories(path.parent_path());
        write_file(path, s.text);
    }
}

}  // namespace demo_assets
