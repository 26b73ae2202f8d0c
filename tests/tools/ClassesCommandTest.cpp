#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "ToolRun.h"
#include "helpers/TempDir.h"

// `velkaram classes`: what a description can name, from the classes themselves.

using testing_helpers::TempDir;
using json = nlohmann::ordered_json;

namespace {

std::string plugins(const char* folder) {
    return " --plugins " + shell_quoted(std::string(VK_PLUGIN_DIR) + "/" + folder);
}

const json* find_class(const json& doc, const std::string& name) {
    for (const json& c : doc["classes"])
        if (c["name"] == name) return &c;
    return nullptr;
}

const json* find_param(const json& cls, const std::string& group, const std::string& name) {
    for (const json& g : cls["groups"])
        if (g["name"] == group)
            for (const json& p : g["params"])
                if (p["name"] == name) return &p;
    return nullptr;
}

}  // namespace

// Every class in the player's order, built-in first, the plugin's after them and the
// scene classes last; an effect with its groups and parameters as a new object has
// them, an item with the files it imports, a device without being made.
TEST(ClassesCommand, ListsEveryClassWithWhatADescriptionNeeds) {
    TempDir dir;
    ToolRun r = velkaram(dir, "classes --json" + plugins("example"));
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const json doc = json::parse(r.out);
    EXPECT_EQ(doc["format_version"], 1);
    EXPECT_EQ(doc["plugins"]["found"], true);
    ASSERT_GT(doc["classes"].size(), 10u);
    EXPECT_EQ(doc["classes"][0]["name"], "OpenGL Device Driver");
    EXPECT_EQ(doc["classes"][0]["makes"], "device");
    EXPECT_EQ(doc["classes"][0]["groups"], json::array());

    const json* glow = find_class(doc, "Glow effect");
    ASSERT_NE(glow, nullptr) << r.out;
    EXPECT_EQ((*glow)["makes"], "effect");
    EXPECT_EQ((*glow)["source"], "<internal>");
    const json* kernel = find_param(*glow, "Attributes", "Kernel");
    ASSERT_NE(kernel, nullptr);
    EXPECT_EQ((*kernel)["type_name"], "int");
    EXPECT_EQ((*kernel)["static_value"], 0);
    EXPECT_EQ((*kernel)["range"]["minimum"], 0);
    EXPECT_EQ((*kernel)["range"]["maximum"], 7);

    const json* box = find_class(doc, "Box effect");
    ASSERT_NE(box, nullptr);
    EXPECT_EQ((*box)["source"], "example.so");
    const json* style = find_param(*box, "Attributes", "Style");
    ASSERT_NE(style, nullptr);
    EXPECT_EQ((*style)["labels"][2]["text"], "Circle");
    const json* picture = find_param(*box, "Attributes", "Picture");
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ((*picture)["filters"]["family"], json({"0x00000000", "0x02000001"}));

    const json* image = find_class(doc, "Image");
    ASSERT_NE(image, nullptr);
    EXPECT_EQ((*image)["makes"], "item");
    EXPECT_FALSE((*image)["extensions"].empty());

    const json* nested = find_class(doc, "Scene Effect");
    ASSERT_NE(nested, nullptr) << "the scene classes come last";
    EXPECT_EQ((*nested)["makes"], "effect");
    EXPECT_EQ(doc["classes"].back()["source"], "<internal>");
}

// NAME picks one class by either of the names a description accepts; the text shows
// the parameter tables; a name no class has is refused with the names there are.
TEST(ClassesCommand, OneClassByNameAndMistakes) {
    TempDir dir;
    ToolRun info = velkaram(dir, "classes Info-effect");
    ASSERT_EQ(info.exit_code, 0) << info.err;
    EXPECT_NE(info.out.find("\n\"Info\"  effect (its objects answer \"Info-effect\")\n"), std::string::npos) << info.out;
    EXPECT_NE(info.out.find("    group \"Transform\"\n"), std::string::npos) << info.out;
    EXPECT_NE(info.out.find("\"Position\""), std::string::npos) << info.out;
    EXPECT_EQ(info.out.find("\"Glow effect\""), std::string::npos) << "only the class asked for";

    ToolRun picture = velkaram(dir, "classes Picture --json" + plugins("picture"));
    ASSERT_EQ(picture.exit_code, 0) << picture.err;
    const json doc = json::parse(picture.out);
    ASSERT_EQ(doc["classes"].size(), 1u);
    std::string names;
    for (const json& g : doc["classes"][0]["groups"])
        for (const json& p : g["params"]) names += g["name"].get<std::string>() + "." + p["name"].get<std::string>() + " ";
    EXPECT_EQ(names,
              "Transform.Position Transform.Scale Transform.Rotation Attributes.Picture Attributes.Size "
              "Attributes.Colour Attributes.Opacity Attributes.Blending ");

    struct Case {
        std::string args;
        int exit_code;
        const char* says;
    } cases[] = {
        {"classes Nothing" + plugins("example"), 1,
         "velkaram classes: no class is named \"Nothing\"; the classes: \"OpenGL Device Driver\", "},
        {"classes a b", 2, "velkaram classes: more than one NAME given\nTry 'velkaram classes --help'"},
        {"classes --plugins " + shell_quoted(dir.file("none")), 2, "not a folder"},
        {"classes --xml", 2, "unknown option \"--xml\""},
    };
    for (const Case& c : cases) {
        ToolRun r = velkaram(dir, c.args);
        EXPECT_EQ(r.exit_code, c.exit_code) << c.args;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << c.args << "\n" << r.err;
        EXPECT_EQ(r.out, "") << c.args;
    }
}
