// The Shader effect against a minimal OpenGL program drawing the same shader: the
// player's mean frame time over a demo of one full-window Shader effect (halcyrne
// --stats, windowed, no vertical sync, no music), and the same window size, program
// and quad drawn and swapped by a bare SDL window and nothing else. Needs a display
// (run it under xvfb-run); the shader is heavy enough that its pixels, not the
// frame's overhead, cost the time, as a demo's shaders do.
#include <SDL.h>
#include <unistd.h>
#include <GL/gl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "ShaderText.h"

namespace fs = std::filesystem;

namespace {

constexpr int kWidth = 640, kHeight = 480;
constexpr double kSeconds = 3.0;

const char* const kShader =
    "uniform float speed; // range 0 4, default 1\n"
    "void mainImage(out vec4 fragColor, in vec2 fragCoord) {\n"
    "    vec2 uv = (2.0 * fragCoord - iResolution.xy) / iResolution.y;\n"
    "    float t = iTime * speed, v = 0.0;\n"
    "    for (int i = 1; i <= 24; ++i) {\n"
    "        float f = float(i);\n"
    "        v += sin(uv.x * f * 1.7 + t) * cos(uv.y * f * 1.3 - t * 0.5) / f;\n"
    "    }\n"
    "    fragColor = vec4(0.5 + 0.5 * sin(v * 3.0 + vec3(0.0, 2.0, 4.0)), 1.0);\n"
    "}\n";

std::string run(const std::string& command) {
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buffer[512];
        while (fgets(buffer, sizeof buffer, p)) out += buffer;
        pclose(p);
    }
    return out;
}

double player_mean_ms(const std::string& folder) {
    const std::string said =
        run("cd '" + folder + "' && SDL_AUDIODRIVER=dummy '" HALCYRNE_EXE "' --no-dialog --windowed --vsync off --stats 2>&1");
    const size_t at = said.find("frame time: mean ");
    if (at == std::string::npos) {
        std::fprintf(stderr, "the player said:\n%s\n", said.c_str());
        return -1.0;
    }
    return std::atof(said.c_str() + at + 17);
}

template <typename T>
T gl(const char* name) {
    return reinterpret_cast<T>(SDL_GL_GetProcAddress(name));
}

// The bare program: the composed shader (the same text the effect compiles), a quad
// over the window, the inputs set each frame, swap.
double minimal_mean_ms() {
    if (SDL_Init(SDL_INIT_VIDEO) != 0) return -1.0;
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
    SDL_Window* window = SDL_CreateWindow("minimal", 0, 0, kWidth, kHeight, SDL_WINDOW_OPENGL);
    SDL_GLContext context = window ? SDL_GL_CreateContext(window) : nullptr;
    if (!context) return -1.0;
    SDL_GL_SetSwapInterval(0);
    auto create_shader = gl<unsigned (*)(unsigned)>("glCreateShader");
    auto shader_source = gl<void (*)(unsigned, int, const char* const*, const int*)>("glShaderSource");
    auto compile_shader = gl<void (*)(unsigned)>("glCompileShader");
    auto create_program = gl<unsigned (*)()>("glCreateProgram");
    auto attach_shader = gl<void (*)(unsigned, unsigned)>("glAttachShader");
    auto link_program = gl<void (*)(unsigned)>("glLinkProgram");
    auto use_program = gl<void (*)(unsigned)>("glUseProgram");
    auto location = gl<int (*)(unsigned, const char*)>("glGetUniformLocation");
    auto uniform1f = gl<void (*)(int, float)>("glUniform1f");
    auto uniform2f = gl<void (*)(int, float, float)>("glUniform2f");
    auto uniform3f = gl<void (*)(int, float, float, float)>("glUniform3f");
    const shader_text::Composed composed = shader_text::compose({{"plasma.frag", kShader}});
    const unsigned program = create_program();
    for (auto [kind, text] : {std::pair<unsigned, const char*>{0x8B31, shader_text::vertex_source()},
                              std::pair<unsigned, const char*>{0x8B30, composed.fragment.c_str()}}) {
        const unsigned s = create_shader(kind);
        shader_source(s, 1, &text, nullptr);
        compile_shader(s);
        attach_shader(program, s);
    }
    link_program(program);
    use_program(program);
    uniform1f(location(program, "vk_opacity"), 1.0f);
    uniform2f(location(program, "vk_origin"), 0.0f, 0.0f);
    uniform3f(location(program, "iResolution"), float(kWidth), float(kHeight), 1.0f);
    uniform1f(location(program, "speed"), 1.0f);
    const int time = location(program, "iTime");
    glViewport(0, 0, kWidth, kHeight);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, kWidth, 0, kHeight, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    const auto start = std::chrono::steady_clock::now();
    int frames = 0;
    double elapsed = 0.0;
    while (elapsed < kSeconds) {
        SDL_Event e;
        while (SDL_PollEvent(&e)) {
        }
        glClear(GL_COLOR_BUFFER_BIT);
        uniform1f(time, float(elapsed));
        glBegin(GL_QUADS);
        glVertex2f(0, 0);
        glVertex2f(kWidth, 0);
        glVertex2f(kWidth, kHeight);
        glVertex2f(0, kHeight);
        glEnd();
        SDL_GL_SwapWindow(window);
        ++frames;
        elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    SDL_GL_DeleteContext(context);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return elapsed * 1000.0 / frames;
}

}  // namespace

int main() {
    const fs::path folder = fs::temp_directory_path() / ("velkaram-shader-bench-" + std::to_string(getpid()));
    fs::create_directories(folder / "fx");
    std::ofstream(folder / "fx/plasma.frag") << kShader;
    std::ofstream(folder / "demo.json")
        << R"({"format_version": 1, "files": [{"item": {"class_name": "GLSL shader", "file": "fx/plasma.frag"}}],
  "scene": {"length": )" << int(kSeconds * 2048) << R"(, "width": )" << kWidth << R"(, "height": )" << kHeight
        << R"(, "layers": [{"segment": {"keys": [0, 1000000]}, "effects": [{"class_name": "Shader",
    "segment": {"keys": [0, 1000000]}, "groups": [{"name": "Attributes",
      "params": [{"name": "Shader", "static_value": {"file": 0}}]}]}]}]}})";
    fs::copy(VK_SAMPLE_PLUGINS, folder / "plugins");
    const std::string built = run("'" VELKARAM_TOOL "' build '" + (folder / "demo.json").string() + "' -o '" +
                                  (folder / "demo.dmo").string() + "' --plugins '" VK_SAMPLE_PLUGINS "' 2>&1");
    if (!fs::exists(folder / "demo.dmo")) {
        std::fprintf(stderr, "the demo did not build:\n%s\n", built.c_str());
        return 1;
    }
    // Alternately, so that a machine busy with something else costs both alike; the
    // fastest round of each is the least disturbed one, the median the typical one.
    constexpr int kRounds = 5;
    std::vector<double> player, minimal;
    for (int i = 0; i < kRounds; ++i) {
        player.push_back(player_mean_ms(folder.string()));
        minimal.push_back(minimal_mean_ms());
    }
    fs::remove_all(folder);
    std::sort(player.begin(), player.end());
    std::sort(minimal.begin(), minimal.end());
    std::printf("full-window shader at %dx%d, mean frame time over %.0f s, %d rounds each:\n", kWidth, kHeight, kSeconds,
                kRounds);
    std::printf("                                fastest   median\n");
    std::printf("  Shader effect in the player:  %6.2f ms %6.2f ms\n", player.front(), player[kRounds / 2]);
    std::printf("  minimal OpenGL program:       %6.2f ms %6.2f ms\n", minimal.front(), minimal[kRounds / 2]);
    std::printf("  ratio:                        %6.3f    %6.3f\n", player.front() / minimal.front(),
                player[kRounds / 2] / minimal[kRounds / 2]);
    return 0;
}
