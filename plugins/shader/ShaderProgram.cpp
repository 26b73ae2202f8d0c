/*
 * Compiles the composed fragment text with a fixed vertex shader into one linked OpenGL program,
 * then sends uniform values to it only when they change. The OpenGL 2.0 entry points are looked up
 * through the platform context and kept in one file-wide table that every program shares; build
 * fails while any of them is missing. After linking, build looks up a location for each built-in
 * input in kInputs and for each keyed uniform. set_input and set_uniform both go through set_slot,
 * which compares each value with the one sent last. A failed compile or link becomes a diagnostic
 * at the user's file and line through shader_text::first_error.
 */
#include "ShaderProgram.h"

#include <algorithm>
#include <cstring>

#include "platform/GLContext.h"
#include "platform/GLHeaders.h"

namespace {

// OpenGL 2.0 names and entry points, which the 1.x headers do not carry.
constexpr unsigned kFragmentShader = 0x8B30;
constexpr unsigned kVertexShader = 0x8B31;
constexpr unsigned kCompileStatus = 0x8B81;
constexpr unsigned kLinkStatus = 0x8B82;
constexpr unsigned kInfoLogLength = 0x8B84;

// Entry points fetched at run time; loaded turns true only once every one of them was found.
struct Functions {
    unsigned (*create_shader)(unsigned) = nullptr;
    void (*shader_source)(unsigned, int, const char* const*, const int*) = nullptr;
    void (*compile_shader)(unsigned) = nullptr;
    void (*get_shaderiv)(unsigned, unsigned, int*) = nullptr;
    void (*get_shader_info_log)(unsigned, int, int*, char*) = nullptr;
    unsigned (*create_program)() = nullptr;
    void (*attach_shader)(unsigned, unsigned) = nullptr;
    void (*link_program)(unsigned) = nullptr;
    void (*get_programiv)(unsigned, unsigned, int*) = nullptr;
    void (*get_program_info_log)(unsigned, int, int*, char*) = nullptr;
    void (*delete_shader)(unsigned) = nullptr;
    void (*delete_program)(unsigned) = nullptr;
    void (*use_program)(unsigned) = nullptr;
    int (*get_uniform_location)(unsigned, const char*) = nullptr;
    void (*uniform1fv)(int, int, const float*) = nullptr;
    void (*uniform2fv)(int, int, const float*) = nullptr;
    void (*uniform3fv)(int, int, const float*) = nullptr;
    void (*uniform4fv)(int, int, const float*) = nullptr;
    void (*uniform1i)(int, int) = nullptr;
    bool loaded = false;
};

// One table for the whole library, shared by every ShaderProgram.
Functions g_gl;

template <typename T>
bool load_function(T& f, const char* name) {
    // proc_address gives an untyped pointer; the cast gives it the field's own signature, so each
    // field's type must match its GL function.
    f = reinterpret_cast<T>(platform::GLContext::proc_address(name));
    return f != nullptr;
}

// A failed lookup leaves loaded false, so the next build tries the names again; the && chain stops
// at the first missing one, leaving the later pointers as they were.
bool load_functions() {
    if (g_gl.loaded) return true;
    Functions& f = g_gl;
    f.loaded = load_function(f.create_shader, "glCreateShader") && load_function(f.shader_source, "glShaderSource") &&
               load_function(f.compile_shader, "glCompileShader") && load_function(f.get_shaderiv, "glGetShaderiv") &&
               load_function(f.get_shader_info_log, "glGetShaderInfoLog") &&
               load_function(f.create_program, "glCreateProgram") && load_function(f.attach_shader, "glAttachShader") &&
               load_function(f.link_program, "glLinkProgram") && load_function(f.get_programiv, "glGetProgramiv") &&
               load_function(f.get_program_info_log, "glGetProgramInfoLog") &&
               load_function(f.delete_shader, "glDeleteShader") && load_function(f.delete_program, "glDeleteProgram") &&
               load_function(f.use_program, "glUseProgram") &&
               load_function(f.get_uniform_location, "glGetUniformLocation") &&
               load_function(f.uniform1fv, "glUniform1fv") && load_function(f.uniform2fv, "glUniform2fv") &&
               load_function(f.uniform3fv, "glUniform3fv") && load_function(f.uniform4fv, "glUniform4fv") &&
               load_function(f.uniform1i, "glUniform1i");
    return f.loaded;
}

// The reported length counts the closing NUL; returning c_str() cuts the string there, so the log
// holds only its text.
std::string shader_log(unsigned shader) {
    int length = 0;
    g_gl.get_shaderiv(shader, kInfoLogLength, &length);
    // A zero or negative length gives an empty log and makes no log call.
    std::string log(size_t(length > 0 ? length : 0), '\0');
    if (length > 0) g_gl.get_shader_info_log(shader, length, nullptr, log.data());
    return log.c_str();
}

std::string program_log(unsigned program) {
    int length = 0;
    g_gl.get_programiv(program, kInfoLogLength, &length);
    std::string log(size_t(length > 0 ? length : 0), '\0');
    if (length > 0) g_gl.get_program_info_log(program, length, nullptr, log.data());
    return log.c_str();
}

// Returns the shader object, or 0 with the driver's log in log; a shader that failed is deleted
// here, so the caller has nothing to free.
unsigned compile(unsigned kind, const std::string& source, std::string& log) {
    const unsigned shader = g_gl.create_shader(kind);
    const char* text = source.c_str();
    g_gl.shader_source(shader, 1, &text, nullptr);
    g_gl.compile_shader(shader);
    int ok = 0;
    g_gl.get_shaderiv(shader, kCompileStatus, &ok);
    if (!ok) {
        log = shader_log(shader);
        g_gl.delete_shader(shader);
        return 0;
    }
    return shader;
}

// How one built-in input is found and sent: its GLSL name, its float count (12 for a vec3[4]) and
// whether it goes through glUniform1i.
struct InputName {
    ShaderProgram::Input input;
    const char* name;
    int count;
    bool integer;
};

// Prelude names, Shadertoy names and u_ names are all looked up; one the shader does not use gets
// location -1, and set_slot then skips it.
const InputName kInputs[] = {
    {ShaderProgram::kOrigin, "vk_origin", 2, false},
    {ShaderProgram::kOpacity, "vk_opacity", 1, false},
    {ShaderProgram::kPremultiply, "vk_premultiply", 1, false},
    {ShaderProgram::kResolution3, "iResolution", 3, false},
    {ShaderProgram::kTime, "iTime", 1, false},
    {ShaderProgram::kTimeDelta, "iTimeDelta", 1, false},
    {ShaderProgram::kFrame, "iFrame", 1, true},
    {ShaderProgram::kChannelResolution, "iChannelResolution", 12, false},
    {ShaderProgram::kChannelTime, "iChannelTime", 4, false},
    {ShaderProgram::kResolution2, "u_resolution", 2, false},
    {ShaderProgram::kUTime, "u_time", 1, false},
    {ShaderProgram::kUDelta, "u_delta", 1, false},
    {ShaderProgram::kUFrame, "u_frame", 1, true},
    {ShaderProgram::kChannel0, "iChannel0", 1, true},
    {ShaderProgram::kChannel1, "iChannel1", 1, true},
    {ShaderProgram::kChannel2, "iChannel2", 1, true},
    {ShaderProgram::kChannel3, "iChannel3", 1, true},
    {ShaderProgram::kTex0, "u_tex0", 1, true},
    {ShaderProgram::kTex1, "u_tex1", 1, true},
    {ShaderProgram::kTex2, "u_tex2", 1, true},
    {ShaderProgram::kTex3, "u_tex3", 1, true},
    {ShaderProgram::kTex0Resolution, "u_tex0Resolution", 2, false},
    {ShaderProgram::kTex1Resolution, "u_tex1Resolution", 2, false},
    {ShaderProgram::kTex2Resolution, "u_tex2Resolution", 2, false},
    {ShaderProgram::kTex3Resolution, "u_tex3Resolution", 2, false},
};

}  // namespace

bool ShaderProgram::build(const shader_text::Composed& composed, const std::vector<shader_text::Uniform>& uniforms,
                          shader_text::Diagnostic& error) {
    // The earlier program is deleted first, so a failed build leaves this object not ready rather
    // than holding the old program.
    release();
    if (!load_functions()) {
        error = shader_text::Diagnostic{composed.file_names.empty() ? "" : composed.file_names[0], 0,
                                        "this OpenGL has no shaders (it needs OpenGL 2.0 or later)"};
        return false;
    }
    std::string log;
    // The fixed vertex shader's log goes through the same parser as the user's, against the
    // composed file names.
    const unsigned vertex = compile(kVertexShader, shader_text::vertex_source(), log);
    if (!vertex) {
        shader_text::first_error(composed, log, error);
        return false;
    }
    const unsigned fragment = compile(kFragmentShader, composed.fragment, log);
    if (!fragment) {
        // Only the vertex shader exists at this point, so it alone is deleted.
        g_gl.delete_shader(vertex);
        shader_text::first_error(composed, log, error);
        return false;
    }
    const unsigned program = g_gl.create_program();
    g_gl.attach_shader(program, vertex);
    g_gl.attach_shader(program, fragment);
    g_gl.link_program(program);
    // Shaders deleted after attaching are only marked; OpenGL frees them with the program, so they
    // need no deleting on the failure path below.
    g_gl.delete_shader(vertex);
    g_gl.delete_shader(fragment);
    int linked = 0;
    g_gl.get_programiv(program, kLinkStatus, &linked);
    if (!linked) {
        // A link log goes through the same parser; when no line in it names a file and line, the
        // first plain line becomes the message.
        shader_text::first_error(composed, program_log(program), error);
        g_gl.delete_program(program);
        return false;
    }
    program_ = program;
    // Resetting clears every slot's set flag and cached values, so the first value sent after a
    // build always reaches the new program.
    inputs_ = {};
    for (const InputName& in : kInputs) {
        Slot& s = inputs_[size_t(in.input)];
        s.location = g_gl.get_uniform_location(program, in.name);
        s.count = in.count;
        s.integer = in.integer;
        // Only these two are GLSL arrays; set_slot sends them as several elements rather than as
        // one vector.
        s.array = in.input == kChannelResolution || in.input == kChannelTime;
    }
    // Slots keep the order of the uniforms given, so set_uniform's index is the uniform's index in
    // that list.
    uniforms_.assign(uniforms.size(), Slot{});
    uniform_types_.clear();
    for (size_t i = 0; i < uniforms.size(); ++i) {
        uniforms_[i].location = g_gl.get_uniform_location(program, uniforms[i].name.c_str());
        // vec2, vec3 and vec4 take 2, 3 and 4 floats; float, int and bool take one.
        uniforms_[i].count = shader_text::component_count(uniforms[i].type);
        uniforms_[i].integer =
            uniforms[i].type == shader_text::UniformType::kInt || uniforms[i].type == shader_text::UniformType::kBool;
        uniform_types_.push_back(uniforms[i].type);
    }
    return true;
}

void ShaderProgram::release() {
    // Deleting needs the loaded pointer; program_ is zeroed either way, so ready() turns false.
    if (program_ && g_gl.loaded) g_gl.delete_program(program_);
    program_ = 0;
}

void ShaderProgram::use() const { g_gl.use_program(program_); }

// Unbinds whatever program is current, and does nothing while the entry points are not loaded.
void ShaderProgram::use_none() {
    if (g_gl.loaded) g_gl.use_program(0);
}

void ShaderProgram::set_slot(Slot& slot, const float* values, int count, bool integer) {
    // Location -1 means the shader does not use this value: no compare and no call.
    if (slot.location < 0) return;
    // count is cut to the slot's count, at most 12 (iChannelResolution), so the compare and the
    // copy stay within last.
    count = std::min(count, slot.count);
    // The same values as last time send nothing: iTime 1.5 set twice makes one call, and
    // uniform_calls counts only that one.
    if (slot.set && std::memcmp(slot.last.data(), values, sizeof(float) * size_t(count)) == 0) return;
    std::memcpy(slot.last.data(), values, sizeof(float) * size_t(count));
    slot.set = true;
    ++uniform_calls_;
    // Only the first value is sent; the int conversion truncates it, so 2.9 becomes 2.
    if (integer) {
        // int and bool uniforms (and samplers) take glUniform1i.
        g_gl.uniform1i(slot.location, int(values[0]));
        return;
    }
    if (slot.array) {
        // iChannelResolution is vec3[4], iChannelTime float[4].
        if (slot.count == 12)
            g_gl.uniform3fv(slot.location, 4, values);
        else
            g_gl.uniform1fv(slot.location, slot.count, values);
        return;
    }
    // One vector of slot.count components; a count of 1, or any count not listed, goes as a single
    // float.
    switch (slot.count) {
        case 2: g_gl.uniform2fv(slot.location, 1, values); break;
        case 3: g_gl.uniform3fv(slot.location, 1, values); break;
        case 4: g_gl.uniform4fv(slot.location, 1, values); break;
        default: g_gl.uniform1fv(slot.location, 1, values); break;
    }
}

void ShaderProgram::set_input(int input, const float* values, int count) {
    // input must be an Input below kInputCount; the index is not checked.
    Slot& s = inputs_[size_t(input)];
    set_slot(s, values, count, s.integer);
}

void ShaderProgram::set_input_int(int input, int value) {
    // Sent as a float so it shares the cache; for an integer slot such as iFrame, set_slot turns
    // it back into an int.
    const float v = float(value);
    set_input(input, &v, 1);
}

void ShaderProgram::set_uniform(size_t index, const float* values) {
    // An index past the uniforms given to the last build sends nothing.
    if (index >= uniforms_.size()) return;
    Slot& s = uniforms_[index];
    // The slot's full count is always read, so values must hold that many floats.
    set_slot(s, values, s.count, s.integer);
}
