#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "demosystem/ClassFactoryC.h"
#include "helpers/TempDir.h"
#include "model/SceneClasses.h"
#include "player/BuiltinClasses.h"
#include "velkaram/Description.h"

// A description's key times, segment keys and offsets may be written as the command
// line writes times, and an integer parameter's values by their labels; the document
// is the one the same description in ticks and numbers gives.

using testing_helpers::TempDir;

namespace {

// ToolRun.h's runner is named like the tool's namespace, which this file needs.
struct ToolResult {
    int exit_code = -1;
    std::string err;
};

std::string shell_quoted(const std::string& s) { return "'" + s + "'"; }

ToolResult run_tool(const TempDir& dir, const std::string& args) {
    const std::string err = dir.file("stderr.txt");
    const std::string command = "cd " + shell_quoted(dir.path()) + " && '" + VELKARAM_TOOL + "' " + args +
                                " >/dev/null 2>" + shell_quoted(err);
    const int status = std::system(command.c_str());
    return ToolResult{WIFEXITED(status) ? WEXITSTATUS(status) : -1, testing_helpers::read_file(err)};
}

// A scene at 2048 ticks a second (256 x 120 x 4 / 60), so a beat is 1024 ticks, with
// the markers "drop" at 2048 and "late" at 10240. TIMES fills in the layer's segment,
// the effect's segment and the effect's parameters.
std::string description(const std::string& layer_segment, const std::string& effect_segment, const std::string& params) {
    return R"({"format_version": 1,
 "scene": {"length": 16384, "width": 64, "height": 48, "tempo": 120, "beat_division": 4,
   "markers": [{"time": 2048, "name": "drop"}, {"time": 10240, "name": "late"}],
   "layers": [{"segment": )" + layer_segment + R"(,
     "effects": [{"class_name": "Box effect", "segment": )" + effect_segment + R"(,
       "groups": [)" + params + R"(]}]}]}}
)";
}

// Builds with the built-in classes and the example plugin; false with the message.
bool try_build(const std::string& text, std::vector<uint8_t>& document, velkaram::DescriptionError& error) {
    ClassFactoryC factory;
    player::register_builtin_classes(factory);
    factory.load_plugins((std::string(VK_PLUGIN_DIR) + "/example").c_str());
    register_scene_classes(factory);
    return velkaram::build_description(factory, text, "times.json", ".", document, error);
}

std::vector<uint8_t> build(const std::string& text) {
    std::vector<uint8_t> document;
    velkaram::DescriptionError error;
    EXPECT_TRUE(try_build(text, document, error)) << error.text();
    return document;
}

struct Pair {
    const char* name;
    std::string written, ticks;  // the same description two ways
};

}  // namespace

TEST(DescriptionTimes, TimesAndLabelsBuildTheDocumentOfTheirTicksAndNumbers) {
    const std::string plain_effect = R"({"keys": [0, 4096]})";
    const std::string plain_layer = R"({"keys": [0, 16384]})";
    const std::string no_params = R"({"name": "Transform"})";
    auto position = [](const std::string& time) {
        return R"({"name": "Transform", "params": [{"name": "Position", "controller": {"keys": [
                    {"time": 0, "value": [0, 0]}, {"time": )" + time + R"(, "value": [10, 20]}]}}]})";
    };
    auto style = [](const std::string& value, const std::string& key0, const std::string& key1) {
        return R"({"name": "Attributes", "params": [{"name": "Style", "static_value": )" + value +
               R"(, "controller": {"keys": [{"time": 0, "value": )" + key0 + R"(}, {"time": 100, "value": )" + key1 +
               R"(}]}}]})";
    };
    const Pair pairs[] = {
        // Seconds, minutes and beats are durations on the clock the value is on.
        {"seconds", description(plain_layer, plain_effect, position("\"4s\"")),
         description(plain_layer, plain_effect, position("8192"))},
        {"minutes", description(plain_layer, plain_effect, position("\"1:02.5\"")),
         description(plain_layer, plain_effect, position("128000"))},
        {"beats", description(plain_layer, plain_effect, position("\"16b\"")),
         description(plain_layer, plain_effect, position("16384"))},
        {"ticks_as_text", description(plain_layer, plain_effect, position("\"4096\"")),
         description(plain_layer, plain_effect, position("4096"))},
        // A marker is where the scene reaches it: its time less the offsets before the
        // value (the layer's 1024, then the effect's 2048).
        {"layer_segment", description(R"({"offset": "0:00.5", "keys": ["drop", "6s"]})", plain_effect, no_params),
         description(R"({"offset": 1024, "keys": [1024, 12288]})", plain_effect, no_params)},
        {"effect_segment",
         description(R"({"offset": "1b", "keys": [{"time": "drop", "flags": 2}, "late"]})",
                     R"({"offset": "drop", "keys": [0, "late"]})", no_params),
         description(R"({"offset": 1024, "keys": [{"time": 1024, "flags": 2}, 9216]})",
                     R"({"offset": 1024, "keys": [0, 8192]})", no_params)},
        {"key_at_marker",
         description(R"({"offset": 1024, "keys": [0, 16384]})", R"({"offset": 2048, "keys": [0, 4096]})",
                     position("\"late\"")),
         description(R"({"offset": 1024, "keys": [0, 16384]})", R"({"offset": 2048, "keys": [0, 4096]})",
                     position("7168"))},
        {"labels", description(plain_layer, plain_effect, style("\"Circle\"", "\"Crossed\"", "\"Outline\"")),
         description(plain_layer, plain_effect, style("2", "1", "0"))},
    };
    for (const Pair& p : pairs) {
        SCOPED_TRACE(p.name);
        const std::vector<uint8_t> written = build(p.written);
        ASSERT_FALSE(written.empty());
        EXPECT_EQ(written, build(p.ticks));
    }
}

// Decompile writes ticks and numbers, so a description in any form round-trips to the
// one in ticks, and that one byte for byte.
TEST(DescriptionTimes, DecompileWritesTicksAndNumbers) {
    TempDir dir;
    dir.write("times.json",
              description(R"({"offset": "0:00.5", "keys": ["drop", "6s"]})", R"({"keys": [0, "16b"]})",
                          R"({"name": "Attributes", "params": [{"name": "Style", "static_value": "Circle"}]})"));
    const std::string plugins = " --plugins " + shell_quoted(std::string(VK_PLUGIN_DIR) + "/example");
    ToolResult r = run_tool(dir, "build times.json -o times.dmo" + plugins);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    r = run_tool(dir, "decompile times.dmo -o back/times.json" + plugins);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const nlohmann::json back = nlohmann::json::parse(testing_helpers::read_file(dir.file("back/times.json")));
    const nlohmann::json& layer = back["scene"]["layers"][0];
    EXPECT_EQ(layer["segment"]["offset"], 1024);
    EXPECT_EQ(layer["segment"]["keys"], nlohmann::json({1024, 12288}));
    EXPECT_EQ(layer["effects"][0]["segment"]["keys"], nlohmann::json({0, 16384}));
    bool style_seen = false;
    for (const auto& group : layer["effects"][0]["groups"])
        for (const auto& param : group["params"])
            if (param["name"] == "Style") {
                EXPECT_EQ(param["static_value"], 2);
                style_seen = true;
            }
    EXPECT_TRUE(style_seen);
}

// A float array's elements: a number in range is the float, bits may be given as text,
// and anything else names the element and its line.
TEST(DescriptionTimes, FloatArrayElementsAndTheirMessages) {
    auto with_value = [](const std::string& second) {
        return description(R"({"keys": [0, 16384]})", R"({"keys": [0, 4096]})",
                           R"({"name": "Transform", "params": [{"name": "Position", "controller": {"keys": [
                    {"time": 0, "value": [0, 0]},
                    {"time": 100, "value": [10, )" + second + R"(]}]}}]})");
    };
    const std::string at = "times.json:8: scene.layers[0].effects[0].groups[0].params[0].controller.keys[1].value[1]: ";
    const struct {
        const char* value;
        const char* same_as;  // the value that builds the same document, or null
        std::string message;  // when it does not build
    } cases[] = {
        {"1e38", "100000000000000000000000000000000000000", ""},
        {"\"0x41a00000\"", "20", ""},
        {"-3.5e-2", "-0.035", ""},
        {"1e39", nullptr, at + "the number is too large for a 32-bit float"},
        {"-1e39", nullptr, at + "the number is too large for a 32-bit float"},
        {"\"20\"", nullptr, at + "expected a number, or a float's bits as \"0x\" and eight hex digits"},
        {"true", nullptr, at + "expected a number, found true or false"},
        {"[20]", nullptr, at + "expected a number, found an array"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        if (c.same_as) {
            const std::vector<uint8_t> document = build(with_value(c.value));
            ASSERT_FALSE(document.empty());
            EXPECT_EQ(document, build(with_value(c.same_as)));
            continue;
        }
        std::vector<uint8_t> document;
        velkaram::DescriptionError error;
        EXPECT_FALSE(try_build(with_value(c.value), document, error));
        EXPECT_EQ(error.text(), c.message);
    }
}
