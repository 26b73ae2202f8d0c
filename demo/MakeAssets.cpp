// Writes every asset the sample demo's description imports into one folder:
//   lightwave/  the LightWave scene, its two objects and the texture
//   pics/       the pictures and the numbered JPEG sequence of the image zoom
// Everything is generated here; nothing is downloaded.
//
// Usage: vk_demo_assets FOLDER
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "DemoAssets.h"

int main(int argc, char** argv) {
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::printf("Usage: vk_demo_assets FOLDER\nWrites the sample demo's assets (lightwave/, pics/) into FOLDER.\n");
        return 0;
    }
    if (argc != 2) {
        std::fprintf(stderr, "Usage: vk_demo_assets FOLDER\n");
        return 2;
    }
    const std::filesystem::path folder(argv[1]);
    demo_assets::write_lightwave(folder / "lightwave");
    demo_assets::write_pictures(folder / "pics");
    return 0;
}
