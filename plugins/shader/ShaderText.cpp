/*
 * Turns a shader's text files into one GLSL fragment source and reads from them what the editor
 * can key. gather follows #include lines depth first from the main file, reading each file once
 * and stopping at a cycle, a malformed include or an unreadable file. find_uniforms scans every
 * file's lines for plain uniform declarations and the annotation comments after them. compose
 * joins the files into one source: it adds a prelude, pastes each included file where it is named,
 * writes #line markers that carry the file in the line number, and wraps the user's main or
 * mainImage. first_error reads a driver log back through those markers to the user's file and
 * line.
 */
#include "ShaderText.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>

namespace shader_text {

namespace {

// Splits at \n and drops a \r before it; text ending in a newline gives a last empty line and
// empty text gives one empty line, so lines[i] is always line i + 1 of the file.
std::vector<std::string> split_lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t begin = 0;
    while (begin <= text.size()) {
        size_t end = text.find('\n', begin);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(begin, end - begin);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(std::move(line));
        if (end == text.size()) break;
        begin = end + 1;
    }
    return lines;
}

std::string trimmed(const std::string& s) {
    size_t a = 0, b = s.size();
    while (a < b && std::isspace(static_cast<unsigned char>(s[a]))) ++a;
    while (b > a && std::isspace(static_cast<unsigned char>(s[b - 1]))) --b;
    return s.substr(a, b - a);
}

// The directive word of a preprocessor line ("include", "version"), empty for other
// lines; `rest` is what follows it.
std::string directive(const std::string& line, std::string& rest) {
    std::string t = trimmed(line);
    // Only a line whose first non-blank character is # is a directive; blanks may stand between #
    // and the word.
    if (t.empty() || t[0] != '#') return {};
    size_t i = 1;
    while (i < t.size() && std::isspace(static_cast<unsigned char>(t[i]))) ++i;
    size_t j = i;
    while (j < t.size() && std::isalpha(static_cast<unsigned char>(t[j]))) ++j;
    rest = trimmed(t.substr(j));
    return t.substr(i, j - i);
}

// The file an #include line names; false with a reason when it is written otherwise.
bool include_target(const std::string& rest, std::string& target, std::string& why) {
    // A name in angle brackets, a bare name and an empty name (close == 1 below) are all refused.
    if (rest.size() < 2 || rest[0] != '"') {
        why = "#include takes a file name in double quotes";
        return false;
    }
    const size_t close = rest.find('"', 1);
    if (close == std::string::npos || close == 1) {
        why = "#include takes a file name in double quotes";
        return false;
    }
    target = rest.substr(1, close - 1);
    const std::string after = trimmed(rest.substr(close + 1));
    // Only a // comment may follow the closing quote; rfind with position 0 tests for that prefix.
    if (!after.empty() && after.rfind("//", 0) != 0) {
        why = "unexpected text after the #include's file name";
        return false;
    }
    return true;
}

// State of one gather: stack holds the files being read, from the main file down, to find cycles;
// done holds the finished files, so a file included twice is read and listed once.
struct Gathering {
    const FileReader& read;
    std::vector<SourceFile>& files;
    std::vector<std::string> stack;
    std::set<std::string> done;
    Diagnostic& error;
};

bool visit(Gathering& g, const std::string& name, const std::string& from, int from_line) {
    // A name already on the stack closes a cycle; the message lists the chain from its first
    // appearance, such as a -> b -> a, and points at the including line.
    if (std::find(g.stack.begin(), g.stack.end(), name) != g.stack.end()) {
        std::string chain;
        for (auto it = std::find(g.stack.begin(), g.stack.end(), name); it != g.stack.end(); ++it) chain += *it + " -> ";
        g.error = Diagnostic{from, from_line, "#include cycle: " + chain + name};
        return false;
    }
    // A file reached again by a second path after it was finished stops here without error.
    if (g.done.count(name)) return true;
    std::string text;
    if (!g.read(name, text)) {
        // An empty from means the main file itself, which has no including line to point at.
        g.error = from.empty() ? Diagnostic{name, 0, "cannot read the shader"}
                               : Diagnostic{from, from_line, "cannot read the included file \"" + name + "\""};
        return false;
    }
    // Files are listed in the order first reached, so after a successful gather files[0] is the
    // main shader, which compose starts from.
    g.files.push_back(SourceFile{name, text});
    g.stack.push_back(name);
    const std::vector<std::string> lines = split_lines(text);
    for (size_t i = 0; i < lines.size(); ++i) {
        std::string rest;
        if (directive(lines[i], rest) != "include") continue;
        std::string target, why;
        if (!include_target(rest, target, why)) {
            g.error = Diagnostic{name, int(i + 1), why};
            return false;
        }
        // Included names are resolved against the including file's folder and normalised, so two
        // spellings of one file end up as one name.
        if (!visit(g, join_relative(name, target), name, int(i + 1))) return false;
    }
    g.stack.pop_back();
    g.done.insert(name);
    return true;
}

// Names supplied by the effect or the prelude; a uniform with one of these names, or any vk_ name,
// is not offered as a keyable value.
const char* const kBuiltinInputs[] = {
    "iResolution", "iTime",  "iTimeDelta", "iFrame",   "iFrameRate", "iMouse",          "iDate",
    "iSampleRate", "iChannelTime", "iChannelResolution", "u_time", "u_delta", "u_resolution", "u_frame",
    "u_mouse",     "u_date", "u_tex0",     "u_tex1",   "u_tex2",     "u_tex3",          "u_tex0Resolution",
    "u_tex1Resolution", "u_tex2Resolution", "u_tex3Resolution",
};

// true and false read as 1 and 0; otherwise the whole word must be a number, so 1.5x or an empty
// word fails.
bool read_number(const std::string& word, float& value) {
    if (word == "true") {
        value = 1.0f;
        return true;
    }
    if (word == "false") {
        value = 0.0f;
        return true;
    }
    char* end = nullptr;
    value = std::strtof(word.c_str(), &end);
    return !word.empty() && end && *end == 0;
}

std::vector<std::string> words_of(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> words;
    for (std::string w; in >> w;) words.push_back(w);
    return words;
}

bool is_annotation_word(const std::string& w) {
    return w == "range" || w == "default" || w == "colour" || w == "color";
}

// Reads the comment after a uniform; an ordinary comment (not starting with one of
// the words) is no annotation and is left alone.
bool read_annotation(const std::string& comment, Uniform& u, std::string& why) {
    std::string text = comment;
    // Lowercased first, so Range 0 1 and COLOUR are read too.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    std::vector<std::string> clauses;
    // Clauses are split at commas: range 0 10, default 5 gives two clauses.
    for (size_t begin = 0;;) {
        const size_t comma = text.find(',', begin);
        clauses.push_back(trimmed(text.substr(begin, comma == std::string::npos ? std::string::npos : comma - begin)));
        if (comma == std::string::npos) break;
        begin = comma + 1;
    }
    const std::vector<std::string> first = words_of(clauses[0]);
    // A comment whose first word is no annotation word returns true and leaves the uniform
    // untouched; once the first word is one, every clause must be valid.
    if (first.empty() || !is_annotation_word(first[0])) return true;
    const int n = component_count(u.type);
    bool has_default = false;
    for (const std::string& clause : clauses) {
        const std::vector<std::string> w = words_of(clause);
        if (w.empty()) continue;
        if (w[0] == "range") {
            if (w.size() != 3 || !read_number(w[1], u.minimum) || !read_number(w[2], u.maximum)) {
                why = "\"range\" takes two numbers: range MIN MAX";
                return false;
            }
            // Written as !(a < b) so that range 1 1, a reversed range and a NaN bound all fail.
            if (!(u.minimum < u.maximum)) {
                why = "a range's first number must be below its second";
                return false;
            }
            if (u.type == UniformType::kVec3 || u.type == UniformType::kVec4 || u.type == UniformType::kBool) {
                why = "a bool, vec3 or vec4 uniform takes no range (vec3 and vec4 are colours, 0 to 1)";
                return false;
            }
            u.has_range = true;
        } else if (w[0] == "default") {
            // default takes exactly one number per component: three for a vec3, one for a float,
            // int or bool.
            if (int(w.size()) != n + 1) {
                why = "\"default\" takes " + std::to_string(n) + (n == 1 ? " number" : " numbers") + " for this uniform";
                return false;
            }
            for (int i = 0; i < n; ++i)
                if (!read_number(w[size_t(i) + 1], u.value[i])) {
                    why = "\"" + w[size_t(i) + 1] + "\" is not a number";
                    return false;
                }
            has_default = true;
        } else if (w[0] == "colour" || w[0] == "color") {
            if (w.size() != 1) {
                why = "\"colour\" takes nothing after it";
                return false;
            }
            if (u.type != UniformType::kVec3 && u.type != UniformType::kVec4) {
                why = "only a vec3 or vec4 uniform can be a colour";
                return false;
            }
            u.colour = true;
        } else {
            why = "\"" + w[0] + "\" is not an annotation word (range, default, colour)";
            return false;
        }
    }
    (void)has_default;
    if (u.type == UniformType::kInt) {
        // Whole numbers an int parameter holds; beyond them a conversion is undefined.
        constexpr float kLimit = 2147483520.0f;
        u.minimum = std::clamp(u.minimum, -kLimit, kLimit);
        u.maximum = std::clamp(u.maximum, -kLimit, kLimit);
        u.value[0] = std::clamp(u.value[0], -kLimit, kLimit);
    }
    // Order matters: the int limits first, then the range, then rounding; an int with range 0 10
    // and default 12.7 ends as 10, and default 3.6 as 4.
    if (u.has_range)
        for (int i = 0; i < n; ++i) u.value[i] = std::clamp(u.value[i], u.minimum, u.maximum);
    if (u.type == UniformType::kInt || u.type == UniformType::kBool)
        u.value[0] = float(int(u.value[0] + (u.value[0] < 0 ? -0.5f : 0.5f)));
    // A nonzero bool default, such as 5, becomes 1.
    if (u.type == UniformType::kBool) u.value[0] = u.value[0] != 0.0f ? 1.0f : 0.0f;
    // vec3 and vec4 values are colours and are kept within 0 to 1 whether or not colour was
    // written.
    for (int i = 0; i < n && (u.type == UniformType::kVec3 || u.type == UniformType::kVec4); ++i)
        u.value[i] = std::clamp(u.value[i], 0.0f, 1.0f);
    return true;
}

bool uniform_type(const std::string& word, UniformType& type) {
    static const std::map<std::string, UniformType> kTypes = {
        {"float", UniformType::kFloat}, {"int", UniformType::kInt},   {"bool", UniformType::kBool},
        {"vec2", UniformType::kVec2},   {"vec3", UniformType::kVec3}, {"vec4", UniformType::kVec4},
    };
    auto it = kTypes.find(word);
    if (it == kTypes.end()) return false;
    type = it->second;
    return true;
}

const char* type_name(UniformType type) {
    switch (type) {
        case UniformType::kFloat: return "float";
        case UniformType::kInt: return "int";
        case UniformType::kBool: return "bool";
        case UniformType::kVec2: return "vec2";
        case UniformType::kVec3: return "vec3";
        case UniformType::kVec4: return "vec4";
    }
    return "";
}

// Letters, digits and underscores, not starting with a digit; a name with any other character is
// skipped.
bool is_identifier(const std::string& s) {
    if (s.empty() || std::isdigit(static_cast<unsigned char>(s[0]))) return false;
    return std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isalnum(c) || c == '_'; });
}

// True when word stands whole and is followed, perhaps after blanks, by a parenthesis: mainImage (
// matches, while mymainImage( and mainImages( do not.
bool has_word_call(const std::string& text, const std::string& word) {
    for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) {
        const bool starts = at == 0 || !(std::isalnum(static_cast<unsigned char>(text[at - 1])) || text[at - 1] == '_');
        size_t after = at + word.size();
        while (after < text.size() && std::isspace(static_cast<unsigned char>(text[after]))) ++after;
        if (starts && after < text.size() && text[after] == '(') return true;
    }
    return false;
}

// File i's lines are numbered from (i + 1) x kLineStride on, besides carrying source
// string number i + 1: Mesa names every line of the program as string 0, and the
// number alone still tells the file.
constexpr int kLineStride = 1000000;

// Common to both kinds of shader: vk_origin shifts the fragment coordinate so it starts at the
// area drawn into, and vk_finish clamps alpha, scales it by vk_opacity and, with vk_premultiply at
// 1, multiplies the colour by it (alpha 0.5 at opacity 0.5 gives 0.25).
constexpr const char* kPreludeCommon =
    "#version 330 compatibility\n"
    "uniform vec2 vk_origin;\n"
    "uniform float vk_opacity;\n"
    "uniform float vk_premultiply;\n"
    "vec4 vk_frag_coord() { return vec4(gl_FragCoord.xy - vk_origin, gl_FragCoord.zw); }\n"
    "vec4 vk_finish(vec4 c) {\n"
    "    float a = clamp(c.a, 0.0, 1.0) * vk_opacity;\n"
    "    return vec4(mix(c.rgb, c.rgb * a, vk_premultiply), a);\n"
    "}\n";

// Added only for mainImage shaders, which use these names without declaring them.
constexpr const char* kPreludeShadertoy =
    "uniform vec3 iResolution;\n"
    "uniform float iTime;\n"
    "uniform float iTimeDelta;\n"
    "uniform int iFrame;\n"
    "uniform float iFrameRate;\n"
    "uniform vec4 iMouse;\n"
    "uniform vec4 iDate;\n"
    "uniform float iSampleRate;\n"
    "uniform float iChannelTime[4];\n"
    "uniform vec3 iChannelResolution[4];\n"
    "uniform sampler2D iChannel0;\n"
    "uniform sampler2D iChannel1;\n"
    "uniform sampler2D iChannel2;\n"
    "uniform sampler2D iChannel3;\n";

}  // namespace

std::string Diagnostic::text() const {
    // Formatted as file:line: message.
    return file + ":" + std::to_string(line) + ": " + message;
}

std::string join_relative(const std::string& including_file, const std::string& included) {
    namespace fs = std::filesystem;
    // A name starting with / is taken from the root instead of the including file's folder.
    if (!included.empty() && included[0] == '/') return fs::path(included).lexically_normal().generic_string();
    const fs::path joined = fs::path(including_file).parent_path() / included;
    // For example fx/main.glsl including ../lib/noise.glsl gives lib/noise.glsl.
    return joined.lexically_normal().generic_string();
}

bool gather(const std::string& main_name, const FileReader& read, std::vector<SourceFile>& files,
            Diagnostic& error) {
    // files is emptied first; after a failure it holds the files read before the mistake, and
    // error says where it is.
    files.clear();
    Gathering g{read, files, {}, {}, error};
    return visit(g, main_name, "", 0);
}

int component_count(UniformType type) {
    switch (type) {
        case UniformType::kVec2: return 2;
        case UniformType::kVec3: return 3;
        case UniformType::kVec4: return 4;
        default: return 1;
    }
}

bool is_builtin_input(const std::string& name) {
    // vk_ is the prelude's own prefix, so every vk_ name counts as built in.
    if (name.rfind("vk_", 0) == 0) return true;
    for (const char* b : kBuiltinInputs)
        if (name == b) return true;
    return false;
}

bool find_uniforms(const std::vector<SourceFile>& files, std::vector<Uniform>& uniforms, Diagnostic& error) {
    uniforms.clear();
    for (const SourceFile& file : files) {
        const std::vector<std::string> lines = split_lines(file.text);
        for (size_t i = 0; i < lines.size(); ++i) {
            const std::string line = trimmed(lines[i]);
            // Only a line that starts with uniform followed by a blank is read, one declaration
            // per line; a declaration split over lines or placed after other code is not found.
            if (line.rfind("uniform", 0) != 0 || line.size() < 8 || !std::isspace(static_cast<unsigned char>(line[7])))
                continue;
            const size_t semicolon = line.find(';');
            if (semicolon == std::string::npos) continue;
            std::string comment;
            // The annotation is a // comment after the semicolon on the same line.
            const size_t slashes = line.find("//", semicolon);
            if (slashes != std::string::npos) comment = line.substr(slashes + 2);
            std::vector<std::string> words = words_of(line.substr(7, semicolon - 7));
            // Precision qualifiers say nothing to a desktop compiler.
            words.erase(std::remove_if(words.begin(), words.end(),
                                       [](const std::string& w) { return w == "lowp" || w == "mediump" || w == "highp"; }),
                        words.end());
            UniformType type;
            // Other types, such as samplers and matrices, are no keyable value and are skipped
            // without error.
            if (words.size() < 2 || !uniform_type(words[0], type)) continue;
            std::string rest;
            // Words are joined without blanks so names can be split at commas: uniform float a, b;
            // gives a,b and two uniforms that share the one comment.
            for (size_t w = 1; w < words.size(); ++w) rest += words[w];
            // An initialiser or an array is no keyable value.
            if (rest.find('=') != std::string::npos || rest.find('[') != std::string::npos) continue;
            for (size_t begin = 0;;) {
                const size_t comma = rest.find(',', begin);
                const std::string name = rest.substr(begin, comma == std::string::npos ? std::string::npos : comma - begin);
                if (is_identifier(name) && !is_builtin_input(name)) {
                    Uniform u;
                    u.name = name;
                    u.type = type;
                    u.file = file.name;
                    u.line = int(i + 1);
                    // A vec4 starts with alpha 1; its other components keep the values Uniform
                    // starts with.
                    if (type == UniformType::kVec4) u.value[3] = 1.0f;
                    std::string why;
                    if (!read_annotation(comment, u, why)) {
                        error = Diagnostic{file.name, int(i + 1), why};
                        return false;
                    }
                    // A name declared again, in the same file or another, is kept once when the
                    // types agree, and its later annotation is only checked; different types are
                    // an error naming both places.
                    auto same = std::find_if(uniforms.begin(), uniforms.end(),
                                             [&](const Uniform& o) { return o.name == name; });
                    if (same == uniforms.end()) {
                        uniforms.push_back(u);
                    } else if (same->type != type) {
                        error = Diagnostic{file.name, int(i + 1),
                                           "uniform \"" + name + "\" is declared as " + type_name(same->type) + " at " +
                                               same->file + ":" + std::to_string(same->line) + " and as " +
                                               type_name(type) + " here"};
                        return false;
                    }
                }
                if (comma == std::string::npos) break;
                begin = comma + 1;
            }
        }
    }
    return true;
}

Composed compose(const std::vector<SourceFile>& files) {
    Composed c;
    for (const SourceFile& f : files) {
        c.file_names.push_back(f.name);
        // Comments could hold the word too; a real mainImage is what Shadertoy's
        // shaders all have, and a main() shader has no reason to mention it.
        if (has_word_call(f.text, "mainImage")) c.shadertoy = true;
    }
    std::string& out = c.fragment;
    out = kPreludeCommon;
    if (c.shadertoy) out += kPreludeShadertoy;
    // Every gl_FragCoord in the user's code reads the shifted coordinate; the prelude's own use
    // stands above this define and stays raw.
    out += "#define gl_FragCoord vk_frag_coord()\n";
    // Renames the user's main so the wrapper at the end can call it and then finish its colour.
    if (!c.shadertoy) out += "#define main vk_user_main\n";

    // Maps each file's gathered name to its index, so include lines are found under the same
    // join_relative names gather gave them.
    std::map<std::string, size_t> index;
    for (size_t i = 0; i < files.size(); ++i) index.emplace(files[i].name, i);
    std::vector<bool> emitted(files.size(), false);
    std::function<void(size_t)> emit = [&](size_t i) {
        emitted[i] = true;
        const std::string number = std::to_string(i + 1);
        const int base = kLineStride * int(i + 1);
        // base + 1 because the next line out is the file's first line.
        out += "#line " + std::to_string(base + 1) + " " + number + "\n";
        const std::vector<std::string> lines = split_lines(files[i].text);
        for (size_t n = 0; n < lines.size(); ++n) {
            std::string rest;
            const std::string word = directive(lines[n], rest);
            if (word == "version") {
                out += "\n";  // ours comes first; the line keeps its number
                continue;
            }
            if (word == "include") {
                std::string target, why;
                auto it = include_target(rest, target, why) ? index.find(join_relative(files[i].name, target))
                                                            : index.end();
                // An include already emitted, or one not found, becomes an empty line, so the
                // lines below keep their numbers.
                if (it != index.end() && !emitted[it->second]) {
                    emit(it->second);
                    // After the included file, numbering resumes at the line after the include: n
                    // counts from zero, so that line is base + n + 2.
                    out += "#line " + std::to_string(base + int(n) + 2) + " " + number + "\n";
                } else {
                    out += "\n";
                }
                continue;
            }
            out += lines[n] + "\n";
        }
    };
    if (!files.empty()) emit(0);
    // The wrapper is numbered as string 0, so errors in it are reported as the prelude's.
    out += "#line 1 0\n";
    if (c.shadertoy) {
        // Shadertoy shows no alpha; its shaders often leave it undefined.
        out += "void main() {\n"
               "    vec4 vk_colour = vec4(0.0, 0.0, 0.0, 1.0);\n"
               "    mainImage(vk_colour, gl_FragCoord.xy);\n"
               "    gl_FragColor = vk_finish(vec4(vk_colour.rgb, 1.0));\n"
               "}\n";
    } else {
        // With main undefined again, this main is the real entry point; it runs the user's main
        // and passes gl_FragColor through vk_finish.
        out += "#undef main\n"
               "void main() {\n"
               "    vk_user_main();\n"
               "    gl_FragColor = vk_finish(gl_FragColor);\n"
               "}\n";
    }
    return c;
}

const char* vertex_source() {
    // Vertices go through the fixed-function transform; the compatibility profile keeps ftransform
    // and gl_FragColor available.
    return "#version 330 compatibility\n"
           "void main() { gl_Position = ftransform(); }\n";
}

bool first_error(const Composed& composed, const std::string& log, Diagnostic& error) {
    std::string fallback;
    for (const std::string& raw : split_lines(log)) {
        std::string line = trimmed(raw);
        if (line.empty()) continue;
        bool flagged = false;
        // Two log shapes are read, ERROR: S:L: message and S:L(C): error: message; only a line
        // flagged in one of these ways is taken.
        if (line.rfind("ERROR:", 0) == 0) {
            line = trimmed(line.substr(6));
            flagged = true;
        }
        // The fallback skips summary lines, so a log the parser cannot place still gives a
        // readable sentence.
        if (fallback.empty() && line.find("compilation errors") == std::string::npos &&
            line.find("No code generated") == std::string::npos && line.find(".frag") == std::string::npos)
            fallback = line;
        // S:L: or S:L(C):
        size_t i = 0;
        auto digits = [&](long& v) {
            const size_t start = i;
            while (i < line.size() && std::isdigit(static_cast<unsigned char>(line[i]))) ++i;
            if (i == start) return false;
            v = std::strtol(line.c_str() + start, nullptr, 10);
            return true;
        };
        long string_number = 0, line_number = 0;
        if (!digits(string_number) || i >= line.size() || line[i] != ':') continue;
        ++i;
        if (!digits(line_number)) continue;
        if (i < line.size() && line[i] == '(') {
            const size_t close = line.find(')', i);
            if (close == std::string::npos) continue;
            i = close + 1;
        }
        if (i >= line.size() || line[i] != ':') continue;
        std::string message = trimmed(line.substr(i + 1));
        if (message.rfind("error:", 0) == 0) {
            message = trimmed(message.substr(6));
            flagged = true;
        }
        if (!flagged) continue;
        if (line_number >= kLineStride) {
            string_number = line_number / kLineStride;
            line_number %= kLineStride;
        }
        // String k names files[k - 1]; string 0, or any number beyond the files, is the prelude or
        // the wrapper.
        if (string_number >= 1 && size_t(string_number) <= composed.file_names.size())
            error = Diagnostic{composed.file_names[size_t(string_number) - 1], int(line_number), message};
        else
            error = Diagnostic{"(shader prelude)", int(line_number), message};
        return true;
    }
    error = Diagnostic{composed.file_names.empty() ? std::string() : composed.file_names[0], 0,
                       fallback.empty() ? "the shader does not compile" : fallback};
    return false;
}

}  // namespace shader_text
