#pragma once

// The sample demo's assets, all made here: the LightWave scene with its objects and
// texture, the pictures and the numbered JPEG sequence of the image zoom.

#include <filesystem>
#include <string>

namespace demo_assets {

// Writes `bytes` to `path`; exits with a message when it cannot.
void write_file(const std::filesystem::path& path, const std::string& bytes);

// "sample.lws", "cube.lwo", "bar.lwo" and "checker.tga" into `folder`. The scene and
// the objects name the files they use as `prefix` + name: LightWave finds them from
// its content folder, which for an import is the importing document's folder.
void write_lightwave(const std::filesystem::path& folder, const std::string& prefix);

// "screens.lws" with "screen0.lwo" ... "screen2.lwo" and "blank.tga" into `folder`:
// three screens that show the pictures the player's textures 0 to 2 give them.
void write_screens(const std::filesystem::path& folder, const std::string& prefix);

// Into `folder`: "title.png" (an RGB picture), "glass.png" with its alpha map
// "glass_alpha.png", "mask.png" (gray) and the sequence "zoom0001.jpg" onwards.
void write_pictures(const std::filesystem::path& folder);
// The shaders of the shader section (fx/ of the sources) into `folder` (their
// description's folder): fx/spectrum.frag, fx/grade.frag and fx/lib/palette.glsl.
void write_shaders(const std::filesystem::path& folder);

// How many pictures the zoom sequence has.
constexpr int kZoomFrames = 24;

}  // namespace demo_assets
