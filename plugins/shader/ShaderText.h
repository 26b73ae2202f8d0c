#pragma once

#include <functional>
#include <string>
#include <vector>

// The text side of the "Shader" effect, without OpenGL: gathering a fragment shader
// with the files it includes, finding the uniforms that become parameters, and putting
// the program's source together with our prelude so that every line of it can be
// traced back to a line of the user's own files. The plugin compiles what compose()
// makes; `velkaram build` hands the same text to glslangValidator.
namespace shader_text {

// One file of a shader: its name relative to the document's folder ('/' separated)
// and its text.
struct SourceFile {
    std::string name;
    std::string text;
};

// A mistake at a line of a file ("fx/common.glsl:12: message"); line 0 names no line.
struct Diagnostic {
    std::string file;
    int line = 0;
    std::string message;
    std::string text() const;
};

// Reads a file named as SourceFile::name; false when it cannot.
using FileReader = std::function<bool(const std::string& name, std::string& text)>;

// `main_name` and every file it includes, once each, in the order first included.
// `#include "file"` is resolved relative to the folder of the file that says it. A
// missing file and an include cycle are mistakes at the line of the #include.
bool gather(const std::string& main_name, const FileReader& read, std::vector<SourceFile>& files,
            Diagnostic& error);

// The folder part of a name joined with a relative one, ".." and "." resolved.
std::string join_relative(const std::string& including_file, const std::string& included);

enum class UniformType { kFloat, kInt, kBool, kVec2, kVec3, kVec4 };

// A uniform the effect keys: its type and what the comment on its line says.
struct Uniform {
    std::string name;
    UniformType type = UniformType::kFloat;
    bool has_range = false;
    float minimum = 0.0f, maximum = 0.0f;
    float value[4] = {0.0f, 0.0f, 0.0f, 0.0f};  // the default
    bool colour = false;
    std::string file;
    int line = 0;
};

// How many floats a uniform of the type holds.
int component_count(UniformType type);

// Every uniform of the files of those types that is not one of the inputs the effect
// sets itself (iTime, u_resolution, ...), in order of appearance. A uniform declared
// twice with different types, and an annotation that cannot be read, are mistakes.
bool find_uniforms(const std::vector<SourceFile>& files, std::vector<Uniform>& uniforms, Diagnostic& error);

// Whether a name is one of the inputs the effect sets itself.
bool is_builtin_input(const std::string& name);

// The program's fragment source: our prelude (source string 0), then the files,
// includes expanded in place, each file's lines under its own source string number
// (file i is string i + 1) and numbered from (i + 1) x 1000000 on, and our main().
struct Composed {
    std::string fragment;
    std::vector<std::string> file_names;  // of source strings 1, 2, ...
    bool shadertoy = false;               // mainImage() rather than main()
};
Composed compose(const std::vector<SourceFile>& files);

// The vertex shader that goes with every composed fragment shader.
const char* vertex_source();

// The first error of a compiler's log (glslang's "ERROR: 2:14: ..." or Mesa's
// "2:14(5): error: ..."), at the user's file and line. False when the log names no
// line; then `error` holds the log's first line that says something.
bool first_error(const Composed& composed, const std::string& log, Diagnostic& error);

}  // namespace shader_text
