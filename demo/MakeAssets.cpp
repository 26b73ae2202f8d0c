// Writes every asset the sample demo's description imports into the description's
// folder:
//   lightwave/  the LightWave scenes, their objects and textures
//   pics/       the pictures and the numbered JPEG sequence of the image zoom
//   fx/         the shaders (demo/fx, carried in this program)
// Everything is generated here; nothing is downloaded. The scenes name their objects
// from FOLDER on ("lightwave/cube.lwo"): a LightWave import looks for them in the
// importing document's folder, so the description must sit in FOLDER.
//
// Usage: vk_demo_assets FOLDER
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "DemoAssets.h"

int main(int argc, char** argv) {
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::printf("Usage: vk_demo_assets FOLDER\nWrites the sample demo's assets (lightwave/, pics/, fx/) into FOLDER, the description's folder.\n");
        return 0;
    }
    if (argc != 2) {
        std::fprintf(stderr, "Usage: vk_demo_assets FOLDER\n");
        return 2;
    }
    const std::filesystem::path folder(argv[1]);
    demo_assets::write_lightwave(folder / "lightwave", "lightwave/");
    demo_assets::write_screens(folder / "lightwave", "lightwave/");
    demo_assets::write_pictures(folder / "pics");
    demo_assets::write_shaders(folder);
    return 0;
}
