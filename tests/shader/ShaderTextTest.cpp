/*
 * Tests for the shader text helpers, each run on in-memory files. gather starts at a root file and
 * follows quoted #include lines through a FileReader into an ordered list of SourceFile. compose
 * joins that list into one fragment program with #line directives, and first_error maps a compiler
 * log line back to a user file and line. find_uniforms turns uniform declarations and their
 * trailing annotation comments into parameters. Failures are checked by the exact text of
 * Diagnostic::text(), which has the form "file:line: message".
 */
#include <gtest/gtest.h>

#include <map>
#include <sstream>

#include "ShaderText.h"

using namespace shader_text;

namespace {

// The lambda captures the map by value, so it stays valid when called with a temporary such as
// reader(c.files). A name not in the map returns false, which gather reports as an unreadable
// file.
FileReader reader(const std::map<std::string, std::string>& files) {
    return [files](const std::string& name, std::string& text) {
        auto it = files.find(name);
        if (it == files.end()) return false;
        text = it->second;
        return true;
    };
}

// Keeps gather's order, so comparing these names also checks the order in which files were first
// reached.
std::vector<std::string> names(const std::vector<SourceFile>& files) {
    std::vector<std::string> out;
    for (const SourceFile& f : files) out.push_back(f.name);
    return out;
}

}  // namespace

// Includes resolve relative to the including file, each file comes once, and a missing
// file, a cycle or a malformed #include is a mistake at the line that says it.
TEST(ShaderText, GatherFollowsIncludesOnceAndNamesTheLineOfAMistake) {
    // a.glsl's "b.glsl" resolves from fx/lib/ to the same fx/lib/b.glsl that main names as
    // "lib/b.glsl". The expected list therefore has b once, after a.
    const std::map<std::string, std::string> tree = {
        {"fx/main.frag", "#include \"lib/a.glsl\"\n#include \"lib/b.glsl\"\nvoid main() {}\n"},
        {"fx/lib/a.glsl", "// a\n#include \"b.glsl\"\n"},
        {"fx/lib/b.glsl", "float b() { return 1.0; }\n"},
    };
    // Reused by every failing case below, so those cases check only the result and the error text.
    std::vector<SourceFile> files;
    Diagnostic error;
    ASSERT_TRUE(gather("fx/main.frag", reader(tree), files, error)) << error.text();
    EXPECT_EQ(names(files), (std::vector<std::string>{"fx/main.frag", "fx/lib/a.glsl", "fx/lib/b.glsl"}));

    struct Case {
        std::map<std::string, std::string> files;
        std::string says;
    } cases[] = {
        {{{"m.frag", "void f();\n#include \"gone.glsl\"\n"}}, "m.frag:2: cannot read the included file \"gone.glsl\""},
        {{{"m.frag", "#include \"x/a.glsl\"\n"}, {"x/a.glsl", "\n\n#include \"../m.frag\"\n"}},
         "x/a.glsl:3: #include cycle: m.frag -> x/a.glsl -> m.frag"},
        {{{"m.frag", "#include <a.glsl>\n"}}, "m.frag:1: #include takes a file name in double quotes"},
        {{{"m.frag", "  #  include \"a.glsl\" junk\n"}, {"a.glsl", ""}}, "m.frag:1: unexpected text after the #include's file name"},
        {{}, "m.frag:0: cannot read the shader"},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(gather("m.frag", reader(c.files), files, error));
        EXPECT_EQ(error.text(), c.says);
    }
}

// Every line of the user's files keeps its file and line number in the composed
// program, through nested includes, a skipped second include and a #version line:
// the #line directives are followed here as a compiler follows them, and an error at
// each line, in glslang's words and in Mesa's (which names every line as string 0),
// comes back at the user's file and line.
TEST(ShaderText, ComposedLinesTraceBackToTheUsersFiles) {
    const std::map<std::string, std::string> tree = {
        {"main.frag",
         "#version 300 es\nfloat m1;\n#include \"inc/one.glsl\"\nfloat m4;\n#include \"inc/two.glsl\"\nfloat m6;\n"
         "void mainImage(out vec4 c, in vec2 p) { c = vec4(0.0); }\n"},
        {"inc/one.glsl", "float o1;\n#include \"two.glsl\"\nfloat o3;\n"},
        {"inc/two.glsl", "float t1;\nfloat t2;\n"},
    };
    std::vector<SourceFile> files;
    Diagnostic error;
    ASSERT_TRUE(gather("main.frag", reader(tree), files, error));
    const Composed composed = compose(files);
    // main.frag defines mainImage and no main(), and compose is expected to mark it as a
    // Shadertoy-style shader.
    EXPECT_TRUE(composed.shadertoy);
    std::map<std::string, std::string> glslang, mesa;  // declaration -> "file:line"
    std::istringstream in(composed.fragment);
    int line = 1, string_number = 0;
    for (std::string text; std::getline(in, text);) {
        if (text.rfind("#line ", 0) == 0) {
            std::istringstream d(text.substr(6));
            d >> line >> string_number;
            continue;
        }
        // String 0 is left out, so only declarations from the user's files reach the maps and the
        // expected table.
        if (text.rfind("float ", 0) == 0 && string_number > 0) {
            Diagnostic d;
            // The glslang form carries the string number. The Mesa form reports the same line as
            // string 0 with a column in parentheses, and both must resolve to the same file and
            // line.
            EXPECT_TRUE(first_error(composed, "ERROR: " + std::to_string(string_number) + ":" + std::to_string(line) + ": x", d));
            glslang[text] = d.file + ":" + std::to_string(d.line);
            EXPECT_TRUE(first_error(composed, "0:" + std::to_string(line) + "(3): error: x", d));
            mesa[text] = d.file + ":" + std::to_string(d.line);
        }
        // A #line line does not count itself, because it sets the number of the line after it.
        ++line;
    }
    const std::map<std::string, std::string> expected = {
        {"float m1;", "main.frag:2"},    {"float m4;", "main.frag:4"},    {"float m6;", "main.frag:6"},
        {"float o1;", "inc/one.glsl:1"}, {"float o3;", "inc/one.glsl:3"}, {"float t1;", "inc/two.glsl:1"},
        {"float t2;", "inc/two.glsl:2"},
    };
    EXPECT_EQ(glslang, expected);
    EXPECT_EQ(mesa, expected);
    EXPECT_EQ(composed.fragment.find("#version 300 es"), std::string::npos) << "ours is the one version line";
    EXPECT_EQ(composed.fragment.find("float t1;"), composed.fragment.rfind("float t1;")) << "two.glsl comes once";
}

// glslang's and Mesa's ways of naming a line both come back at the user's file.
TEST(ShaderText, CompilerLogsMapToTheUsersFiles) {
    // Built by hand: string n names file_names[n - 1], and string 0 is the prelude. For example,
    // "ERROR: 2:14" gives fx/lib.glsl:14, and "0:2" gives "(shader prelude):2".
    Composed composed;
    composed.file_names = {"fx/main.frag", "fx/lib.glsl"};
    struct Case {
        const char* log;
        bool found;
        const char* says;
    } cases[] = {
        {"fx.frag\nERROR: 2:14: 'x' : undeclared identifier \nERROR: 1 compilation errors.  No code generated.\n", true,
         "fx/lib.glsl:14: 'x' : undeclared identifier"},
        {"1:3(12): error: syntax error, unexpected '}'\n", true, "fx/main.frag:3: syntax error, unexpected '}'"},
        {"0:2(1): error: `main' redefined\n", true, "(shader prelude):2: `main' redefined"},
        {"0:2(1): warning: something harmless\n1:5(2): error: bad\n", true, "fx/main.frag:5: bad"},
        {"error: linking failed for no reason given\n", false, "fx/main.frag:0: error: linking failed for no reason given"},
    };
    for (const Case& c : cases) {
        Diagnostic d;
        EXPECT_EQ(first_error(composed, c.log, d), c.found) << c.log;
        EXPECT_EQ(d.text(), c.says) << c.log;
    }
}

// Uniforms become parameters with what their annotation says; the effect's own inputs,
// samplers, arrays and initialised uniforms do not.
TEST(ShaderText, UniformsAndTheirAnnotations) {
    // Expected to be dropped: iTime and u_time (the effect's inputs), the sampler, the array and
    // the initialised uniform. level is kept although it shares a declaration with u_time.
    // b.glsl's float speed, the same name with the same type, adds no second entry.
    const std::vector<SourceFile> files = {
        {"a.frag",
         "uniform float iTime;\n"
         "uniform float speed; // range 0 10, default 2.5\n"
         "uniform highp int steps; // RANGE 1 64, Default 80\n"
         "uniform bool mirrored; // default true\n"
         "uniform vec2 centre; // default 0.5 0.25\n"
         "uniform vec3 tint; // colour, default 1 0.5 2\n"
         "uniform vec4 glow;\n"
         "uniform float plain; // just a comment, not an annotation\n"
         "uniform sampler2D picture;\n"
         "uniform float weights[4];\n"
         "uniform float fixed_one = 1.0;\n"
         "uniform float u_time, level;\n"},
        {"b.glsl", "uniform float speed;\n"},
    };
    std::vector<Uniform> u;
    Diagnostic error;
    ASSERT_TRUE(find_uniforms(files, u, error)) << error.text();
    std::vector<std::string> got;
    for (const Uniform& x : u) got.push_back(x.name);
    EXPECT_EQ(got, (std::vector<std::string>{"speed", "steps", "mirrored", "centre", "tint", "glow", "plain", "level"}));
    EXPECT_TRUE(u[0].has_range);
    EXPECT_EQ(u[0].minimum, 0.0f);
    EXPECT_EQ(u[0].maximum, 10.0f);
    EXPECT_EQ(u[0].value[0], 2.5f);
    EXPECT_EQ(u[1].type, UniformType::kInt);
    // Annotation words match in any case. Default 80 is clamped to the range's maximum of 64, and
    // tint's default of 2 is clamped to 1 because it is a colour.
    EXPECT_EQ(u[1].value[0], 64.0f) << "the default is held within the range";
    EXPECT_EQ(u[2].value[0], 1.0f);
    EXPECT_EQ(u[3].value[0], 0.5f);
    EXPECT_EQ(u[3].value[1], 0.25f);
    EXPECT_TRUE(u[4].colour);
    EXPECT_EQ(u[4].value[2], 1.0f) << "colours are 0 to 1";
    EXPECT_EQ(u[5].value[3], 1.0f) << "a vec4's alpha starts at 1";
    EXPECT_FALSE(u[6].has_range);
    EXPECT_EQ(u[7].line, 12);

    // Each bad annotation is reported at its uniform's file and line. A redeclaration with another
    // type names both places.
    struct Case {
        const char* text;
        const char* says;
    } cases[] = {
        {"uniform float a; // range 3\n", "a.frag:1: \"range\" takes two numbers: range MIN MAX"},
        {"\nuniform float a; // range 3 1\n", "a.frag:2: a range's first number must be below its second"},
        {"uniform float a; // colour\n", "a.frag:1: only a vec3 or vec4 uniform can be a colour"},
        {"uniform vec2 a; // default 1\n", "a.frag:1: \"default\" takes 2 numbers for this uniform"},
        {"uniform float a; // default x\n", "a.frag:1: \"x\" is not a number"},
        {"uniform float a; // range 0 1, step 2\n", "a.frag:1: \"step\" is not an annotation word (range, default, colour)"},
        {"uniform float a;\nuniform int a;\n", "a.frag:2: uniform \"a\" is declared as float at a.frag:1 and as int here"},
    };
    for (const Case& c : cases) {
        // u and error are reused from above, and only the failure and its text are checked.
        EXPECT_FALSE(find_uniforms({{"a.frag", c.text}}, u, error)) << c.text;
        EXPECT_EQ(error.text(), c.says);
    }
}
