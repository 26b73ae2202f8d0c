#include "effects/GlowShaderC.h"

#include <cstdlib>

#include "platform/GLContext.h"
#include "platform/GLHeaders.h"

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
const char* const kFragmentSource =
    "uniform sampler2D glow;\n"
    "uniform vec3 taps[36];\n"
    "uniform int count;\n"
    "uniform vec3 colour;\n"
    "vec3 even(vec3 x) {\n"
    "    vec3 r = floor(x + 0.5);\n"
    "    return r - step(0.5, mod(r, 2.0)) * vec3(equal(r - x, vec3(0.5)));\n"
    "}\n"
    "void main() {\n"
    "    vec3 sum = vec3(0.0);\n"
    "    for (int i = 0; i < 36; ++i) {\n"
    "        if (i >= count) break;\n"
    "        vec3 texel = floor(texture2D(glow, gl_TexCoord[0].st + taps[i].xy).rgb * 255.0 + 0.5);\n"
    "        texel = even(texel * colour);\n"
    "        sum += floor(texel * taps[i].z / 255.0 + 0.5);\n"
    "    }\n"
    "    gl_FragColor = vec4(min(sum, 255.0) / 255.0, 1.0);\n"
    "}\n";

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

bool GlowShaderC::ready() {
    if (tried_) return usable_;
    tried_ = true;
    const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    if (!version || std::atoi(version) < 2 || !load()) return false;
    unsigned vertex = compile(kVertexShader, kVertexSource);
    unsigned fragment = vertex ? compile(kFragmentShader, kFragmentSource) : 0;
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
    program_ = program;
    taps_location_ = g_gl.get_uniform_location(program, "taps");
    count_location_ = g_gl.get_uniform_location(program, "count");
    colour_location_ = g_gl.get_uniform_location(program, "colour");
    texture_location_ = g_gl.get_uniform_location(program, "glow");
    usable_ = taps_location_ >= 0 && count_location_ >= 0 && colour_location_ >= 0 && texture_location_ >= 0;
    if (!usable_) destroy();
    return usable_;
}

void GlowShaderC::reset() {
    tried_ = usable_ = false;
    program_ = 0;
}

void GlowShaderC::destroy() {
    if (program_ && g_gl.delete_program) g_gl.delete_program(program_);
    program_ = 0;
    usable_ = false;
}

void GlowShaderC::draw(float x0, float y0, float x1, float y1, float s0, float t0, float s1, float t1,
                       const float colour[3], const float (*taps)[3], int count) {
    if (!usable_) return;
    g_gl.use_program(program_);
    g_gl.uniform1i(texture_location_, 0);
    g_gl.uniform1i(count_location_, count < 0 ? 0 : count > kMaxTaps ? kMaxTaps : count);
    g_gl.uniform3fv(colour_location_, 1, colour);
    if (count > 0) g_gl.uniform3fv(taps_location_, count > kMaxTaps ? kMaxTaps : count, &taps[0][0]);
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
