#include "effects/GlowShaderC.h"

#include <cstdlib>
#include <string>

#include "platform/GLContext.h"
#include "platform/GLHeaders.h"
#include "platform/GLWindow.h"

namespace {

// OpenGL 2.0 names and entry points, which the 1.x headers do not carry.
constexpr unsigned kFragmentShader = 0x8B30;
constexpr unsigned kVertexShader = 0x8B31;
constexpr unsigned kCompileStatus = 0x8B81;
constexpr unsigned kLinkStatus = 0x8B82;

using CreateShader = unsigned (*)(unsigned);
using ShaderSource = void (*)(unsigned, int, const char* const*, const int*);
using CompileShader = void (*)(unsigned);
using GetShaderiv = void (*)(unsigned, unsigned, int*);
using CreateProgram = unsigned (*)();
using AttachShader = void (*)(unsigned, unsigned);
using LinkProgram = void (*)(unsigned);
using GetProgramiv = void (*)(unsigned, unsigned, int*);
using DeleteShader = void (*)(unsigned);
using DeleteProgram = void (*)(unsigned);
using UseProgram = void (*)(unsigned);
using GetUniformLocation = int (*)(unsigned, const char*);
using Uniform1i = void (*)(int, int);
using Uniform3fv = void (*)(int, int, const float*);

struct Functions {
    CreateShader create_shader = nullptr;
    ShaderSource shader_source = nullptr;
    CompileShader compile_shader = nullptr;
    GetShaderiv get_shaderiv = nullptr;
    CreateProgram create_program = nullptr;
    AttachShader attach_shader = nullptr;
    LinkProgram link_program = nullptr;
    GetProgramiv get_programiv = nullptr;
    DeleteShader delete_shader = nullptr;
    DeleteProgram delete_program = nullptr;
    UseProgram use_program = nullptr;
    GetUniformLocation get_uniform_location = nullptr;
    Uniform1i uniform1i = nullptr;
    Uniform3fv uniform3fv = nullptr;
};

Functions g_gl;

template <typename T>
bool load_function(T& f, const char* name) {
    f = reinterpret_cast<T>(platform::GLContext::proc_address(name));
    return f != nullptr;
}

const char* const kVertexSource =
    "void main() {\n"
    "    gl_TexCoord[0] = gl_MultiTexCoord0;\n"
    "    gl_Position = ftransform();\n"
    "}\n";

// taps[i] = (du, dv, weight as an 8-bit value, 0 to 255). The fixed-function path
// multiplies the texel by the colour in the texture stage and blends the result,
// weighted by the tap's alpha, into an 8-bit colour buffer once per tap: each tap's
// share is rounded to a whole level there, and so it is here (the tinted texel
// halves to even, as the texture stage's conversion does), so that both give one
// picture whatever the weights.
// The program is written out for the kernel's number of taps, each tap a line with a
// constant index: a loop over a uniform count, with the taps looked up by a varying
// index, costs a software rasteriser several times the arithmetic. Every value in a
// tap's rounding is a whole number below 2^16 until the last division, whose result
// lies at least 1/510 from a half: float arithmetic is exact for it.
std::string fragment_source(int count, bool round_even) {
    std::string s;
    if (round_even) s += "#version 130\n";
    s += "uniform sampler2D glow;\n"
         "uniform vec3 taps[" + std::to_string(count) + "];\n"
         "uniform vec3 colour;\n";
    if (round_even) {
        s += "vec3 even(vec3 x) { return roundEven(x); }\n";
    } else {
        s += "vec3 even(vec3 x) {\n"
             "    vec3 r = floor(x + 0.5);\n"
             "    return r - step(0.5, mod(r, 2.0)) * vec3(equal(r - x, vec3(0.5)));\n"
             "}\n";
    }
    s += "vec3 tap(vec3 t) {\n"
         "    vec3 texel = floor(texture2D(glow, gl_TexCoord[0].st + t.xy).rgb * 255.0 + 0.5);\n"
         "    return floor(even(texel * colour) * t.z + 0.5);\n"
         "}\n"
         "void main() {\n"
         "    vec3 sum = vec3(0.0);\n";
    for (int i = 0; i < count; ++i) s += "    sum += tap(taps[" + std::to_string(i) + "]);\n";
    s += "    gl_FragColor = vec4(min(sum, 255.0) / 255.0, 1.0);\n"
         "}\n";
    return s;
}

unsigned compile(unsigned kind, const char* source) {
    unsigned shader = g_gl.create_shader(kind);
    if (!shader) return 0;
    g_gl.shader_source(shader, 1, &source, nullptr);
    g_gl.compile_shader(shader);
    int ok = 0;
    g_gl.get_shaderiv(shader, kCompileStatus, &ok);
    if (!ok) {
        g_gl.delete_shader(shader);
        return 0;
    }
    return shader;
}

}  // namespace

bool GlowShaderC::load() {
    Functions& f = g_gl;
    return load_function(f.create_shader, "glCreateShader") && load_function(f.shader_source, "glShaderSource") &&
           load_function(f.compile_shader, "glCompileShader") && load_function(f.get_shaderiv, "glGetShaderiv") &&
           load_function(f.create_program, "glCreateProgram") && load_function(f.attach_shader, "glAttachShader") &&
           load_function(f.link_program, "glLinkProgram") && load_function(f.get_programiv, "glGetProgramiv") &&
           load_function(f.delete_shader, "glDeleteShader") && load_function(f.delete_program, "glDeleteProgram") &&
           load_function(f.use_program, "glUseProgram") &&
           load_function(f.get_uniform_location, "glGetUniformLocation") &&
           load_function(f.uniform1i, "glUniform1i") && load_function(f.uniform3fv, "glUniform3fv");
}

GlowShaderC& GlowShaderC::of_process() {
    static GlowShaderC shader;
    return shader;
}

bool GlowShaderC::ready(int count) {
    if (count < 1 || count > kMaxTaps) return false;
    // Window ids are never given twice: programs of a window that is gone are not
    // taken for the new one's.
    platform::GLWindow* window = platform::GLContext::current_window();
    const uint32_t id = window ? window->id() : 0;
    if (id != window_id_) {
        reset();
        window_id_ = id;
    }
    if (!tried_) {
        tried_ = true;
        const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
        usable_ = version && std::atoi(version) >= 2 && load();
    }
    if (!usable_) return false;
    Program& p = programs_[size_t(count)];
    if (p.tried) return p.id != 0;
    p.tried = true;
    // roundEven where the driver's GLSL has it (1.30 on), the same rounding spelt out
    // where it has not.
    for (bool round_even : {true, false}) {
        if (make(p, fragment_source(count, round_even))) return true;
    }
    return false;
}

bool GlowShaderC::make(Program& p, const std::string& fragment_text) {
    unsigned vertex = compile(kVertexShader, kVertexSource);
    unsigned fragment = vertex ? compile(kFragmentShader, fragment_text.c_str()) : 0;
    unsigned program = fragment ? g_gl.create_program() : 0;
    int linked = 0;
    if (program) {
        g_gl.attach_shader(program, vertex);
        g_gl.attach_shader(program, fragment);
        g_gl.link_program(program);
        g_gl.get_programiv(program, kLinkStatus, &linked);
    }
    // The program keeps what it needs; the shaders go when it does.
    if (vertex) g_gl.delete_shader(vertex);
    if (fragment) g_gl.delete_shader(fragment);
    if (!linked) {
        if (program) g_gl.delete_program(program);
        return false;
    }
    p.taps = g_gl.get_uniform_location(program, "taps");
    p.colour = g_gl.get_uniform_location(program, "colour");
    p.texture = g_gl.get_uniform_location(program, "glow");
    if (p.taps < 0 || p.colour < 0 || p.texture < 0) {
        g_gl.delete_program(program);
        return false;
    }
    p.id = program;
    return true;
}

void GlowShaderC::reset() {
    tried_ = usable_ = false;
    for (Program& p : programs_) p = Program{};
}

void GlowShaderC::destroy() {
    for (Program& p : programs_)
        if (p.id && g_gl.delete_program) g_gl.delete_program(p.id);
    reset();
}

void GlowShaderC::draw(float x0, float y0, float x1, float y1, float s0, float t0, float s1, float t1,
                       const float colour[3], const float (*taps)[3], int count) {
    if (count < 1 || count > kMaxTaps || !programs_[size_t(count)].id) return;
    const Program& p = programs_[size_t(count)];
    // The weights as the program takes them: the 8-bit weight over 255.
    float scaled[kMaxTaps][3];
    for (int i = 0; i < count; ++i) {
        scaled[i][0] = taps[i][0];
        scaled[i][1] = taps[i][1];
        scaled[i][2] = taps[i][2] / 255.0f;
    }
    g_gl.use_program(p.id);
    g_gl.uniform1i(p.texture, 0);
    g_gl.uniform3fv(p.colour, 1, colour);
    g_gl.uniform3fv(p.taps, count, &scaled[0][0]);
    glBegin(GL_QUADS);
    glTexCoord2f(s0, t0);
    glVertex3f(x0, y0, 1.0f);
    glTexCoord2f(s1, t0);
    glVertex3f(x1, y0, 1.0f);
    glTexCoord2f(s1, t1);
    glVertex3f(x1, y1, 1.0f);
    glTexCoord2f(s0, t1);
    glVertex3f(x0, y1, 1.0f);
    glEnd();
    g_gl.use_program(0);
}
