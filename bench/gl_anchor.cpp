// The floors our GL work is measured against, on this machine's driver:
//
//   bench_gl_anchor                 opens a 640 x 480 GL window, draws one textured quad
//                                   and reads the window back: the least a program that
//                                   shows a picture pays at start-up (run as a child; its
//                                   CPU time is the anchor for `velkaram render --frames 1`)
//   bench_gl_anchor --tap-pass N    draws N full-window passes of a plain 25-tap fragment
//                                   program (weights summed, no rounding) after a warm-up
//                                   and prints the median CPU time of the process per pass
//                                   in ms: the anchor for the glow's composite
//
// Plain SDL2 and OpenGL on purpose: nothing of ours is in the way.

#include <SDL.h>
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <GL/gl.h>

namespace {

constexpr int kWidth = 640, kHeight = 480;

double process_ms() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

using CreateShader = unsigned (*)(unsigned);
using ShaderSource = void (*)(unsigned, int, const char* const*, const int*);
using CompileShader = void (*)(unsigned);
using CreateProgram = unsigned (*)();
using AttachShader = void (*)(unsigned, unsigned);
using LinkProgram = void (*)(unsigned);
using UseProgram = void (*)(unsigned);
using GetUniformLocation = int (*)(unsigned, const char*);
using Uniform3fv = void (*)(int, int, const float*);
using Uniform1i = void (*)(int, int);

template <typename T>
T gl(const char* name) {
    T f = reinterpret_cast<T>(SDL_GL_GetProcAddress(name));
    if (!f) {
        std::fprintf(stderr, "bench_gl_anchor: the driver has no %s\n", name);
        std::exit(1);
    }
    return f;
}

void quad(float s1, float t1) {
    glBegin(GL_QUADS);
    glTexCoord2f(0, 0);
    glVertex2f(-1, -1);
    glTexCoord2f(s1, 0);
    glVertex2f(1, -1);
    glTexCoord2f(s1, t1);
    glVertex2f(1, 1);
    glTexCoord2f(0, t1);
    glVertex2f(-1, 1);
    glEnd();
}

int tap_pass(int passes) {
    const char* vertex =
        "void main() { gl_TexCoord[0] = gl_MultiTexCoord0; gl_Position = ftransform(); }\n";
    const char* fragment =
        "uniform sampler2D picture;\n"
        "uniform vec3 taps[25];\n"
        "void main() {\n"
        "    vec3 sum = vec3(0.0);\n"
        "    for (int i = 0; i < 25; ++i)\n"
        "        sum += texture2D(picture, gl_TexCoord[0].st + taps[i].xy).rgb * taps[i].z;\n"
        "    gl_FragColor = vec4(sum, 1.0);\n"
        "}\n";
    auto create_shader = gl<CreateShader>("glCreateShader");
    auto shader_source = gl<ShaderSource>("glShaderSource");
    auto compile_shader = gl<CompileShader>("glCompileShader");
    auto create_program = gl<CreateProgram>("glCreateProgram");
    auto attach_shader = gl<AttachShader>("glAttachShader");
    auto link_program = gl<LinkProgram>("glLinkProgram");
    auto use_program = gl<UseProgram>("glUseProgram");
    auto uniform_location = gl<GetUniformLocation>("glGetUniformLocation");
    auto uniform3fv = gl<Uniform3fv>("glUniform3fv");
    auto uniform1i = gl<Uniform1i>("glUniform1i");
    const unsigned vs = create_shader(0x8B31), fs = create_shader(0x8B30);
    shader_source(vs, 1, &vertex, nullptr);
    shader_source(fs, 1, &fragment, nullptr);
    compile_shader(vs);
    compile_shader(fs);
    const unsigned program = create_program();
    attach_shader(program, vs);
    attach_shader(program, fs);
    link_program(program);
    use_program(program);
    float taps[25][3];
    for (int i = 0; i < 25; ++i) {
        taps[i][0] = float(i % 5 - 2) / kWidth;
        taps[i][1] = float(i / 5 - 2) / kHeight;
        taps[i][2] = 1.0f / 25;
    }
    uniform3fv(uniform_location(program, "taps"), 25, &taps[0][0]);
    uniform1i(uniform_location(program, "picture"), 0);
    std::vector<double> costs;
    for (int p = -2; p < passes; ++p) {  // two passes of warm-up
        const double t0 = process_ms();
        quad(1, 1);
        glFinish();
        if (p >= 0) costs.push_back(process_ms() - t0);
    }
    std::sort(costs.begin(), costs.end());
    std::printf("%.3f\n", costs.empty() ? 0.0 : costs[costs.size() / 2]);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    int passes = 0;
    if (argc == 3 && std::strcmp(argv[1], "--tap-pass") == 0) passes = std::atoi(argv[2]);
    else if (argc != 1) {
        std::fprintf(stderr, "Usage: bench_gl_anchor [--tap-pass N]\n");
        return 2;
    }
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "bench_gl_anchor: %s\n", SDL_GetError());
        return 1;
    }
    SDL_Window* window = SDL_CreateWindow("anchor", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, kWidth, kHeight,
                                          SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    SDL_GLContext context = window ? SDL_GL_CreateContext(window) : nullptr;
    if (!context) {
        std::fprintf(stderr, "bench_gl_anchor: %s\n", SDL_GetError());
        return 1;
    }
    glViewport(0, 0, kWidth, kHeight);
    // A picture the size of the window for the taps; a small one for the start-up quad.
    const int tw = passes > 0 ? 1024 : 64, th = passes > 0 ? 512 : 64;
    std::vector<unsigned char> pixels(size_t(tw) * size_t(th) * 4);
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = (unsigned char)(i * 37 >> 3);
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, tw, th, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    glEnable(GL_TEXTURE_2D);
    int status = 0;
    if (passes > 0) {
        status = tap_pass(passes);
    } else {
        quad(1, 1);
        std::vector<unsigned char> back(size_t(kWidth) * kHeight * 3);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, kWidth, kHeight, GL_RGB, GL_UNSIGNED_BYTE, back.data());
        SDL_GL_SwapWindow(window);
    }
    glDeleteTextures(1, &texture);
    SDL_GL_DeleteContext(context);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return status;
}
