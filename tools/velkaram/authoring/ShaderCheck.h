#pragma once

#include <string>
#include <vector>

#include "ShaderText.h"

namespace velkaram {

// What `build` asks of a "GLSL shader" before it is imported: the file (named
// relative to the description's folder) and everything it includes can be read, its
// uniforms' annotations read, and the program the Shader effect would compile passes
// glslangValidator (found on PATH, never in the current folder). No window is needed.
// False with the first mistake at the user's file and line; file names in it are
// relative to `folder`.
bool check_shader(const std::string& folder, const std::string& file, shader_text::Diagnostic& error);

// The shader file and every file it includes, absolute; as many as could be read.
std::vector<std::string> shader_files(const std::string& folder, const std::string& file);

}  // namespace velkaram
