#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "helpers/ShaderChunks.h"
#include "helpers/TempDir.h"
#include "tools/ToolRun.h"

using testing_helpers::TempDir;
namespace fs = std::filesystem;

namespace {

const std::string kPlugins = std::string(" --plugins '") + VK_SAMPLE_PLUGINS + "'";

struct Picture {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;
    // (x, y) with y counted from the bottom row, as OpenGL counts.
    std::array<int, 3> at(int x, int y) const {
        const uint8_t* p = &rgb[(size_t(height - 1 - y) * size_t(width) + size_t(x)) * 3];
        return {p[0], p[1], p[2]};
    }
};

bool read_png(const std::string& path, Picture& picture) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
    image.format = PNG_FORMAT_RGB;
    picture.width = int(image.width);
    picture.height = int(image.height);
    picture.rgb.resize(PNG_IMAGE_SIZE(image));
    return png_image_finish_read(&image, nullptr, picture.rgb.data(), 0, nullptr) != 0;
}

// A demo written into src/ and built there by the tool; its document is then played
// from play/, a folder that holds nothing but the document, so that everything a
// shader needs has to travel inside it.
class ShaderDemo {
public:
    void write(const std::string& name, const std::string& text) {
        const fs::path p = fs::path(dir_.path()) / "src" / name;
        fs::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << text;
    }
    std::string source(const std::string& name) const { return dir_.file("src/" + name); }

    ToolRun build(const std::string& description) {
        write("demo.json", description);
        return velkaram(dir_, "build " + shell_quoted(source("demo.json")) + " -o " + shell_quoted(source("demo.dmo")) +
                                  kPlugins);
    }

    // The frame at `ticks`, rendered from play/ (with the music named, which a
    // document does not carry).
    Picture frame_at(int ticks, const std::string& music = "") {
        fs::create_directories(dir_.file("play"));
        fs::copy_file(source("demo.dmo"), dir_.file("play/demo.dmo"), fs::copy_options::overwrite_existing);
        if (!music.empty()) fs::copy_file(source(music), dir_.file("play/" + music), fs::copy_options::overwrite_existing);
        fs::remove_all(dir_.file("play/o"));
        std::vector<std::string> held;
        for (const auto& e : fs::directory_iterator(dir_.file("play"))) held.push_back(e.path().filename().string());
        std::sort(held.begin(), held.end());
        std::vector<std::string> expected{"demo.dmo"};
        if (!music.empty()) expected.push_back(music);
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(held, expected);
        const ToolRun r = velkaram(dir_,
                                   "render demo.dmo --out o --fps 1 --from " + std::to_string(ticks) + " --to " +
                                       std::to_string(ticks + 1) + kPlugins,
                                   dir_.file("play"));
        EXPECT_EQ(r.exit_code, 0) << r.err;
        Picture p;
        EXPECT_TRUE(read_png(dir_.file("play/o/frame_00000.png"), p)) << r.err;
        return p;
    }

private:
    TempDir dir_;
};

// A 64 x 32 scene (2048 ticks a second) with the layers given, the first on top.
std::string description(const std::string& files, const std::string& layers) {
    return R"({"format_version": 1, "files": [)" + files + R"(],
  "scene": {"length": 8192, "width": 64, "height": 32, "background": [0, 0, 0, 1], "layers": [)" +
           layers + "]}}\n";
}

std::string shader_file(const std::string& name) {
    return R"({"item": {"class_name": "GLSL shader", "file": ")" + name + R"("}})";
}

// A layer of one Shader effect showing file `file`, with more groups after
// "Attributes" (each a JSON object) and the layer's segment.
std::string shader_layer(int file, const std::string& attributes_more = "", const std::string& groups = "",
                         const std::string& segment = R"({"keys": [0, 8192]})") {
    return R"({"segment": )" + segment + R"(, "effects": [{"class_name": "Shader", "segment": {"keys": [0, 8192]},
    "groups": [{"name": "Attributes", "params": [{"name": "Shader", "static_value": {"file": )" +
           std::to_string(file) + "}}" + attributes_more + "]}" + groups + "]}]}";
}

int unorm(double v) { return int(std::lround(std::clamp(v, 0.0, 1.0) * 255.0)); }

}  // namespace

// fragCoord / iResolution reads back exactly, in a rectangle of the effect's own too:
// Shadertoy's form over the whole layout, and glslViewer's form (its own main() and
// u_resolution) in a 32 x 16 rectangle centred at (40, 20) above it.
TEST(ShaderRender, TheGradientOfFragCoordReadsBackExactly) {
    ShaderDemo demo;
    demo.write("fx/toy.frag",
               "void mainImage(out vec4 fragColor, in vec2 fragCoord) {\n"
               "    fragColor = vec4(fragCoord / iResolution.xy, 0.0, 1.0);\n}\n");
    demo.write("fx/viewer.frag",
               "#ifdef GL_ES\nprecision mediump float;\n#endif\nuniform vec2 u_resolution;\n"
               "void main() {\n    gl_FragColor = vec4(0.0, gl_FragCoord.xy / u_resolution, 1.0);\n}\n");
    const ToolRun b = demo.build(description(
        shader_file("fx/toy.frag") + "," + shader_file("fx/viewer.frag"),
        shader_layer(1, R"(, {"name": "Size", "static_value": [32, 16]})",
                     R"(, {"name": "Transform", "params": [{"name": "Position", "static_value": [40, 20]}]})") +
            "," + shader_layer(0)));
    ASSERT_EQ(b.exit_code, 0) << b.err;
    const Picture p = demo.frame_at(0);
    ASSERT_EQ(p.width, 64);
    ASSERT_EQ(p.height, 32);
    int wrong = 0;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 64; ++x) {
            const bool inside = x >= 24 && x < 56 && y >= 12 && y < 28;
            const std::array<int, 3> want =
                inside ? std::array<int, 3>{0, unorm((x - 24 + 0.5) / 32), unorm((y - 12 + 0.5) / 16)}
                       : std::array<int, 3>{unorm((x + 0.5) / 64), unorm((y + 0.5) / 32), 0};
            if (p.at(x, y) != want && wrong++ < 5)
                ADD_FAILURE() << "(" << x << ", " << y << "): " << p.at(x, y)[0] << " " << p.at(x, y)[1] << " "
                              << p.at(x, y)[2] << ", not " << want[0] << " " << want[1] << " " << want[2];
        }
    EXPECT_EQ(wrong, 0);
}

// iTime is the effect's local time: on a layer that starts at 1 s, scene time 1.5 s is
// 0.5 s for the shader. A keyed uniform takes its key's value at the time.
TEST(ShaderRender, TimeIsLocalAndUniformsFollowTheirKeys) {
    ShaderDemo demo;
    demo.write("fx/time.frag",
               "uniform float gain; // range 0 1, default 0.5\n"
               "void mainImage(out vec4 fragColor, in vec2 fragCoord) {\n"
               "    fragColor = vec4(iTime / 4.0, gain, 0.0, 1.0);\n}\n");
    const std::string keyed = R"(, {"name": "Uniforms", "params": [{"name": "gain", "controller": {"keys": [
        {"time": 0, "value": 0.0, "flags": ["linear"]}, {"time": 2048, "value": 1.0, "flags": ["linear"]}]}}]})";
    const ToolRun b = demo.build(
        description(shader_file("fx/time.frag"), shader_layer(0, "", keyed, R"({"offset": 2048, "keys": [0, 6144]})")));
    ASSERT_EQ(b.exit_code, 0) << b.err;
    const Picture p = demo.frame_at(3072);
    const std::array<int, 3> got = p.at(10, 10);
    EXPECT_EQ(got[0], unorm(0.5 / 4.0)) << "iTime 0.5 s";
    EXPECT_NEAR(got[1], unorm(0.5), 1) << "gain halfway between its keys";
}

// Channels: a picture of the document (its lower left at uv (0, 0)), and the frame
// the layers below drew, inverted by a shader over the right half.
TEST(ShaderRender, PictureChannelAndTheFrameBelow) {
    ShaderDemo demo;
    // 2 x 2, rows from the bottom: red, green; blue, white.
    std::string tga(18, '\0');
    tga[2] = 2;
    tga[12] = tga[14] = 2;
    tga[16] = 24;
    for (const char* bgr : {"\x00\x00\xff", "\x00\xff\x00", "\xff\x00\x00", "\xff\xff\xff"}) tga.append(bgr, 3);
    demo.write("pics/four.tga", tga);
    demo.write("fx/picture.frag",
               "void mainImage(out vec4 fragColor, in vec2 fragCoord) {\n"
               "    vec2 texel = step(0.5, fragCoord / iResolution.xy) * 0.5 + 0.25;\n"
               "    fragColor = texture(iChannel0, texel);\n}\n");
    demo.write("fx/invert.frag",
               "void mainImage(out vec4 fragColor, in vec2 fragCoord) {\n"
               "    fragColor = vec4(1.0 - texture(iChannel0, fragCoord / iResolution.xy).rgb, 1.0);\n}\n");
    const ToolRun b = demo.build(description(
        shader_file("fx/picture.frag") + "," + shader_file("fx/invert.frag") +
            R"(, {"item": {"class_name": "Image", "file": "pics/four.tga"}})",
        shader_layer(1, R"(, {"name": "Size", "static_value": [32, 32]})",
                     R"(, {"name": "Transform", "params": [{"name": "Position", "static_value": [48, 16]}]},
                        {"name": "Channels", "params": [{"name": "Channel 0", "static_value": "Frame below"}]})") +
            "," +
            shader_layer(0, "", R"(, {"name": "Channels", "params": [{"name": "Channel 0", "static_value": "Picture"},
                                     {"name": "Channel 0 picture", "static_value": {"file": 2}}]})")));
    ASSERT_EQ(b.exit_code, 0) << b.err;
    const Picture p = demo.frame_at(0);
    struct Case {
        int x, y;
        std::array<int, 3> rgb;
        const char* what;
    } cases[] = {
        {8, 8, {255, 0, 0}, "the picture's lower left"},
        {8, 24, {0, 0, 255}, "its upper left"},
        {40, 8, {255, 0, 255}, "its lower right (green) inverted"},
        {40, 24, {0, 0, 0}, "its upper right (white) inverted"},
        {33, 1, {255, 0, 255}, "the inverted rectangle's lower left corner"},
        {31, 1, {255, 0, 0}, "left of it, as drawn"},
    };
    for (const Case& c : cases) EXPECT_EQ(p.at(c.x, c.y), c.rgb) << c.what;
}

// Opacity and the three blendings, over a layer of one colour: one shader file drawn
// by four effects, its colour uniform set for each.
TEST(ShaderRender, OpacityAndBlending) {
    ShaderDemo demo;
    demo.write("fx/solid.frag",
               "uniform vec3 colour; // colour\n"
               "void mainImage(out vec4 fragColor, in vec2 fragCoord) { fragColor = vec4(colour, 1.0); }\n");
    auto solid = [](const std::string& colour, const std::string& more, const std::string& groups) {
        return R"({"class_name": "Shader", "segment": {"keys": [0, 8192]}, "groups": [{"name": "Attributes", "params": [
          {"name": "Shader", "static_value": {"file": 0}})" +
               more + R"(]}, {"name": "Uniforms", "params": [{"name": "colour", "static_value": )" + colour + "}]}" +
               groups + "]}";
    };
    auto placed = [](int x) {
        return R"(, {"name": "Transform", "params": [{"name": "Position", "static_value": [)" + std::to_string(x) +
               ", 10]}]}";
    };
    const std::string grey = "[0.5, 0.5, 0.5, 1]";
    const std::string size = R"(, {"name": "Size", "static_value": [20, 20]})";
    const std::string layers =
        R"({"segment": {"keys": [0, 8192]}, "effects": [)" +
        solid(grey, size + R"(, {"name": "Opacity", "static_value": 0.5})", placed(10)) + "," +
        solid(grey, size + R"(, {"name": "Blending", "static_value": "Add"})", placed(30)) + "," +
        solid(grey, size + R"(, {"name": "Blending", "static_value": "Multiply"})", placed(50)) + "]}," +
        R"({"segment": {"keys": [0, 8192]}, "effects": [)" + solid("[0.2, 0.4, 0.6, 1]", "", "") + "]}";
    std::string text = description(shader_file("fx/solid.frag"), layers);
    const std::string layout = "\"width\": 64, \"height\": 32";
    text.replace(text.find(layout), layout.size(), "\"width\": 60, \"height\": 20");
    const ToolRun b = demo.build(text);
    ASSERT_EQ(b.exit_code, 0) << b.err;
    const Picture p = demo.frame_at(0);
    ASSERT_EQ(p.width, 60);
    struct Case {
        int x;
        double r, g, b;
        const char* what;
    } cases[] = {
        {10, 0.35, 0.45, 0.55, "half over the colour below"},
        {30, 0.7, 0.9, 1.0, "added"},
        {50, 0.1, 0.2, 0.3, "multiplied"},
    };
    for (const Case& c : cases)
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(p.at(c.x, 10)[size_t(i)], unorm(i == 0 ? c.r : i == 1 ? c.g : c.b), 2) << c.what;
}

// The music channel: a sine of exactly the frequency of spectrum column 40 (of 512,
// 44100 Hz over 1024 samples), quiet enough (-26 dB) not to fill the decibel scale,
// peaks in column 40, and the waveform row swings with it.
TEST(ShaderRender, ASineInTheMusicPeaksInItsSpectrumColumn) {
    ShaderDemo demo;
    constexpr int kRate = 44100, kSeconds = 2;
    const double frequency = 40.0 * kRate / 1024.0;
    std::string wav = "RIFF";
    auto put = [&wav](uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) wav += char((v >> (8 * i)) & 0xFF);
    };
    put(36 + kRate * kSeconds * 2, 4);
    wav += "WAVEfmt ";
    put(16, 4);
    put(1, 2);  // PCM
    put(1, 2);  // mono
    put(kRate, 4);
    put(kRate * 2, 4);
    put(2, 2);
    put(16, 2);
    wav += "data";
    put(kRate * kSeconds * 2, 4);
    for (int i = 0; i < kRate * kSeconds; ++i)
        put(uint32_t(uint16_t(int16_t(std::lround(1600.0 * std::sin(2.0 * 3.14159265358979 * frequency * i / kRate))))), 2);
    demo.write("tone.wav", wav);
    demo.write("fx/music.frag",
               "void mainImage(out vec4 fragColor, in vec2 fragCoord) {\n"
               "    float x = fragCoord.x / iChannelResolution[0].x;\n"
               "    fragColor = vec4(texture(iChannel0, vec2(x, 0.25)).r, texture(iChannel0, vec2(x, 0.75)).r, 0.0, 1.0);\n"
               "}\n");
    std::string text = R"({"format_version": 1, "music": "tone.wav",
  "files": [{"item": {"class_name": "GLSL shader", "file": "fx/music.frag"}}],
  "scene": {"length": 8192, "width": 512, "height": 4, "layers": [)" +
                       shader_layer(0, "", R"(, {"name": "Channels", "params": [{"name": "Channel 0", "static_value": "Music"}]})") +
                       "]}}\n";
    const ToolRun b = demo.build(text);
    ASSERT_EQ(b.exit_code, 0) << b.err;
    const Picture p = demo.frame_at(2048, "tone.wav");
    ASSERT_EQ(p.width, 512);
    int peak = 0, low = 255, high = 0;
    for (int x = 0; x < 512; ++x) {
        if (p.at(x, 1)[0] > p.at(peak, 1)[0]) peak = x;
        low = std::min(low, p.at(x, 1)[1]);
        high = std::max(high, p.at(x, 1)[1]);
    }
    EXPECT_EQ(peak, 40);
    EXPECT_GT(p.at(40, 1)[0], 180) << "the sine";
    EXPECT_LT(p.at(200, 1)[0], 60) << "and little else";
    EXPECT_LT(low, 124) << "the waveform swings down";
    EXPECT_GT(high, 131) << "and up";
}

// A mistake in an included file is refused by build at that file's line, with the
// file named as reached from where the description was named.
TEST(ShaderRender, BuildNamesTheLineOfAMistakeInAnIncludedFile) {
    ShaderDemo demo;
    demo.write("fx/lib/colour.glsl", "// colours\n\nvec3 colour(vec2 uv) { return vec3(uv, no_such_thing); }\n");
    demo.write("fx/main.frag",
               "#include \"lib/colour.glsl\"\n"
               "void mainImage(out vec4 fragColor, in vec2 fragCoord) {\n"
               "    fragColor = vec4(colour(fragCoord / iResolution.xy), 1.0);\n}\n");
    const ToolRun b = demo.build(description(shader_file("fx/main.frag"), shader_layer(0)));
    EXPECT_EQ(b.exit_code, 1);
    const std::string want = demo.source("fx/lib/colour.glsl") + ":3: 'no_such_thing' : undeclared identifier";
    EXPECT_NE(b.err.find(want), std::string::npos) << b.err;
}

// The validator is looked for in PATH's absolute folders only: one planted in the
// folder the build runs in is never run, even where PATH has an empty entry.
TEST(ShaderRender, BuildFindsTheValidatorOnPathNeverInTheCurrentFolder) {
    ShaderDemo demo;
    demo.write("fx/broken.frag", "void mainImage(out vec4 c, in vec2 p) { c = nope; }\n");
    demo.write("glslangValidator", "#!/bin/sh\nexit 0\n");
    fs::permissions(demo.source("glslangValidator"), fs::perms::owner_all);
    demo.write("demo.json", description(shader_file("fx/broken.frag"), shader_layer(0)));
    TempDir scratch;
    const std::string command = "build demo.json -o demo.dmo" + kPlugins;
    const ToolRun r = velkaram(scratch, command, demo.source(""));
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.err.find("fx/broken.frag:1: "), std::string::npos) << r.err;
    for (const char* path : {"", ":", ".:/nonexistent"}) {
        const std::string err = scratch.file("planted.txt");
        std::system(("cd '" + demo.source("") + "' && env PATH='" + path + "' '" + VELKARAM_TOOL + "' " + command +
                     " 2>'" + err + "'")
                        .c_str());
        const std::string said = testing_helpers::read_file(err);
        EXPECT_NE(said.find("glslangValidator is not on PATH"), std::string::npos) << "PATH=" << path << ": " << said;
        EXPECT_FALSE(fs::exists(demo.source("demo.dmo"))) << path;
    }
}

// `classes Shader` shows the effect with its groups.
TEST(ShaderRender, ClassesShowsTheShaderEffect) {
    TempDir dir;
    const ToolRun r = velkaram(dir, "classes Shader" + kPlugins);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    for (const char* text : {"\"Shader\"  effect", "group \"Attributes\"", "\"Shader\"", "\"Size\"", "group \"Channels\"",
                             "\"Frame below\"", "group \"Uniforms\""})
        EXPECT_NE(r.out.find(text), std::string::npos) << text << "\n" << r.out;
}

// A document whose shader the OpenGL in use does not compile (it came in as chunks,
// past build's check): the player stops with its error box, which names the line, and
// a render of the tool stops with the same words.
TEST(ShaderRender, ThePlayerShowsItsErrorBoxForAShaderThatDoesNotCompile) {
    ShaderDemo demo;
    const std::string item = testing_helpers::shader_item_from_chunks(
        "fx/bad.frag", "void mainImage(out vec4 c, in vec2 p) {\n    c = vec4(nope);\n}\n");
    const ToolRun b = demo.build(description(item, shader_layer(0)));
    ASSERT_EQ(b.exit_code, 0) << b.err;
    TempDir play;
    fs::copy_file(demo.source("demo.dmo"), play.file("demo.dmo"));
    fs::copy(VK_SAMPLE_PLUGINS, play.file("plugins"));
    const ToolRun render = velkaram(play, "render demo.dmo --out frames --fps 1 --frames 1" + kPlugins, play.path());
    EXPECT_EQ(render.exit_code, 1);
    EXPECT_NE(render.err.find("velkaram render: stopped: The shader does not compile here:\nfx/bad.frag:2: "),
              std::string::npos)
        << render.err;
    const std::string out = play.file("player.txt");
    std::system(("cd '" + play.path() + "' && SDL_AUDIODRIVER=dummy '" + HALCYRNE_EXE +
                 "' --render o --fps 1 --frames 1 >/dev/null 2>'" + out + "'")
                    .c_str());
    const std::string said = testing_helpers::read_file(out);
    EXPECT_NE(said.find("Demo-system error!"), std::string::npos) << said;
    EXPECT_NE(said.find("fx/bad.frag:2: "), std::string::npos) << said;
}
