#include <gtest/gtest.h>

#include "ShaderItemC.h"
#include "ShaderProgram.h"
#include "gldevice/GLTestSupport.h"

// A shader's program is built once for each version of its texts, not per frame, and
// a uniform is set only when its value changed since it was set last.
TEST(ShaderProgram, BuiltOncePerVersionAndUnchangedValuesAreNotSetAgain) {
    gltest::DevicePtr device = gltest::open_windowed(64, 32);
    if (!device) GTEST_SKIP() << "no OpenGL window";
    device->activate();
    ShaderItemC item;
    shader_text::Diagnostic error;
    const std::string text =
        "uniform float gain;\nuniform vec2 centre;\n"
        "void mainImage(out vec4 c, in vec2 p) { c = vec4(gain + iTime, centre, 1.0); }\n";
    ASSERT_TRUE(item.set_files({{"fx/a.frag", text}}, error)) << error.text();
    ShaderProgram* program = item.program();
    ASSERT_NE(program, nullptr) << item.error();
    for (int frame = 0; frame < 3; ++frame) EXPECT_EQ(item.program(), program);
    EXPECT_EQ(item.program_builds(), 1);

    program->use();
    const uint64_t before = program->uniform_calls();
    const float half = 0.5f, quarter = 0.25f, centre[2] = {0.1f, 0.2f};
    program->set_uniform(0, &half);
    program->set_uniform(1, centre);
    program->set_uniform(0, &half);
    program->set_uniform(1, centre);
    EXPECT_EQ(program->uniform_calls() - before, 2u) << "the same values again set nothing";
    program->set_uniform(0, &quarter);
    EXPECT_EQ(program->uniform_calls() - before, 3u);
    program->set_input(ShaderProgram::kTime, &half, 1);
    program->set_input(ShaderProgram::kTime, &half, 1);
    EXPECT_EQ(program->uniform_calls() - before, 4u);
    ShaderProgram::use_none();

    // A new version of the texts (a save) builds once more.
    ASSERT_TRUE(item.set_files({{"fx/a.frag", text + "// saved again\n"}}, error));
    ASSERT_NE(item.program(), nullptr) << item.error();
    item.program();
    EXPECT_EQ(item.program_builds(), 2);
    item.initialise(3, nullptr);
}
