#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "MiniJson.h"
#include "ToolRun.h"
#include "demosystem/ChunkWriterC.h"
#include "demosystem/ClassFactoryC.h"
#include "demosystem/DeviceIfaceC.h"
#include "demosystem/DeviceSetC.h"
#include "demosystem/FileRefC.h"
#include "demosystem/FileRefListC.h"
#include "demosystem/ImportedItemC.h"
#include "helpers/TempDir.h"
#include "model/AnimCurveC.h"
#include "model/DemoEffectC.h"
#include "model/DemoLayerC.h"
#include "model/DemoSceneC.h"
#include "model/FileParamC.h"
#include "model/FloatParamC.h"
#include "model/IntParamC.h"
#include "model/ParamGroupBaseC.h"
#include "model/SceneClasses.h"
#include "model/SceneEffectC.h"
#include "model/SceneItemC.h"
#include "model/TimeSpanC.h"
#include "model/ValueKeyC.h"
#include "model/Vector2ParamC.h"
#include "player/BuiltinClasses.h"
#include "player/DocumentSaverC.h"

using testing_helpers::TempDir;

namespace {

const ClassIdentC kBox(0xB0C5E11E, 0x2A7D4F03);
const ClassIdentC kTextItem(0x6A1C3E55, 0x21B04D97);

std::string example_plugins() { return std::string(VK_PLUGIN_DIR) + "/example"; }

struct Releaser {
    void operator()(EditableObjC* o) const { o->release(); }
};

template <typename P>
P* param(DemoEffectC* effect, int group, int index) {
    return static_cast<P*>(effect->group_at(group)->param_at(index));
}

void set_segment(TimeSpanC* span, int32_t offset, int32_t on, int32_t off) {
    span->add_key(on);
    span->add_key(off);
    span->set_offset(offset);
}

// The test document, made with the example plugin's classes and saved as the tools
// save documents:
//   files   0 folder "textures", 1 "Text file" item "notes.txt" in it (with_item only)
//   scene   8192 ticks, 800 x 600, a marker "drop" at 2048
//   layer 0 "Front", on [1000, 5000): "Top box", offset 100, on [100, 1100) in the
//           layer; its position runs from (0, 0) at 0 to (100, 50) at 1000
//   layer 1 (a name with a terminal escape and a byte that is not UTF-8), always on:
//           "Back box", always on
//   music "music/song.ogg", the OpenGL device
void write_document(const std::string& path, const TempDir& dir, bool with_item) {
    ClassFactoryC factory;
    player::register_builtin_classes(factory);
    factory.load_plugins(example_plugins().c_str());
    std::unique_ptr<FileRefListC, Releaser> files(new FileRefListC());
    std::unique_ptr<DemoSceneC, Releaser> scene(new DemoSceneC());
    DeviceSetC devices;

    files->add_folder("textures", 0);
    FileRefC* notes = nullptr;
    if (with_item) {
        auto* item = static_cast<ImportedItemC*>(static_cast<EditableObjC*>(factory.create(kTextItem)));
        ASSERT_NE(item, nullptr);
        ASSERT_TRUE(item->load_file(dir.write("notes.txt", "hello\nworld\n").c_str(), nullptr));
        item->set_name("notes.txt");
        notes = files->add_file(item, 0);
        notes->set_parent(0);
    }

    auto* top = static_cast<DemoEffectC*>(factory.create(kBox));
    ASSERT_NE(top, nullptr);
    top->set_name("Top box");
    set_segment(top->get_time_span(), 100, 0, 1000);
    auto* position = param<Vector2ParamC>(top, 0, 0);
    position->add_flags(ParameterC::kAnimated);
    position->set_value(0, Vec2C{0, 0});
    position->set_value(1000, Vec2C{100, 50});
    auto* first_key = static_cast<ValueKeyC*>(position->get_controller()->key_at(0));
    first_key->set_continuity(0.25f);
    first_key->set_bias(-0.5f);
    position->get_controller()->prepare();
    param<FloatParamC>(top, 1, 2)->set_value(0, 0.5f);  // opacity
    param<IntParamC>(top, 1, 3)->set_value(0, 1);       // style "Crossed"
    if (notes) {
        // The box takes pictures; this one takes the text item.
        auto* picture = param<FileParamC>(top, 1, 4);
        picture->set_family_filter(FamilyIdentC(0, 0x2000000));
        picture->set_file(0, notes);
    }

    auto* back = static_cast<DemoEffectC*>(factory.create(kBox));
    back->set_name("Back box");
    set_segment(back->get_time_span(), 0, 0, 8192);

    auto* front_layer = new DemoLayerC();
    front_layer->set_name("Front");
    set_segment(front_layer->get_time_span(), 1000, 0, 4000);
    front_layer->add_effect(top);
    auto* back_layer = new DemoLayerC();
    back_layer->set_name("Back\x1b[2J\xff");
    set_segment(back_layer->get_time_span(), 0, 0, 8192);
    back_layer->add_effect(back);

    scene->set_length(8192);
    scene->set_size(800, 600);
    scene->set_background(RgbaC{0.25f, 0.5f, 0.75f, 1});
    scene->add_marker(2048, "drop", 3);
    scene->add_layer(front_layer);
    scene->add_layer(back_layer);
    devices.add_device(static_cast<DeviceIfaceC*>(factory.create(ClassIdentC(0, 0x2710))));

    DocumentSaverC::Source source{files.get(), scene.get(), &devices, "music/song.ogg"};
    ASSERT_EQ(DocumentSaverC::save_file(path.c_str(), source), 0);
}

minijson::Value parsed(const std::string& text) {
    minijson::Value v;
    EXPECT_TRUE(minijson::Parser(text).parse(v)) << "not JSON:\n" << text;
    return v;
}

// A JSON array of numbers as text, "[1, 2]", for compact comparisons.
std::string numbers(const minijson::Value& v) {
    std::string out = "[";
    for (size_t i = 0; i < v.size(); ++i) {
        char text[32];
        std::snprintf(text, sizeof text, "%g", v[i].number);
        out += (i ? ", " : "") + std::string(text);
    }
    return out + "]";
}

class InspectCommandTest : public ::testing::Test {
protected:
    void SetUp() override {
        path = dir.file("demo.dmo");
        write_document(path, dir, true);
    }
    ToolRun inspect(const std::string& options) {
        return velkaram(dir, "inspect " + options + " --plugins " + shell_quoted(example_plugins()) + " " +
                                 shell_quoted(path));
    }

    TempDir dir;
    std::string path;
};

}  // namespace

TEST_F(InspectCommandTest, JsonShowsTheWholeDocument) {
    ToolRun r = inspect("--json");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.err, "");
    minijson::Value doc = parsed(r.out);
    EXPECT_EQ(doc.keys(), (std::vector<std::string>{"format_version", "file", "loaded", "result", "messages", "boxes",
                                                    "plugins", "scene", "music", "devices", "files", "at"}));
    EXPECT_EQ(doc["format_version"].number, 1);
    EXPECT_EQ(doc["file"].string, path);
    EXPECT_TRUE(doc["loaded"].boolean);
    EXPECT_EQ(doc["messages"].size(), 0u);
    EXPECT_EQ(doc["boxes"].size(), 0u);
    EXPECT_EQ(doc["at"].size(), 0u);
    // The built-in classes first, then the example library's, then the scene classes.
    const minijson::Value& classes = doc["plugins"]["classes"];
    EXPECT_EQ(classes[0]["source"].string, "<internal>");
    std::vector<std::string> sources;
    for (size_t i = 0; i < classes.size(); ++i) {
        if (sources.empty() || sources.back() != classes[i]["source"].string)
            sources.push_back(classes[i]["source"].string);
        if (classes[i]["name"].string == "Box effect") {
            EXPECT_EQ(classes[i]["source"].string, "example.so");
        }
    }
    EXPECT_EQ(sources, (std::vector<std::string>{"<internal>", "example.so", "<internal>"}));
    EXPECT_EQ(classes[classes.size() - 4]["name"].string, "Scene Effect");

    const minijson::Value& scene = doc["scene"];
    EXPECT_EQ(scene["length"].number, 8192);
    EXPECT_EQ(scene["ticks_per_second"].number, 2048);
    EXPECT_EQ(scene["width"].number, 800);
    EXPECT_EQ(numbers(scene["grid"]), "[2, 4]");
    EXPECT_EQ(numbers(scene["background"]), "[0.25, 0.5, 0.75, 1]");
    EXPECT_EQ(scene["markers"][0]["time"].number, 2048);
    EXPECT_EQ(scene["markers"][0]["value"].number, 3);
    EXPECT_EQ(scene["markers"][0]["name"].string, "drop");

    const minijson::Value& front = scene["layers"][0];
    EXPECT_EQ(front["name"].string, "Front");
    EXPECT_EQ(front["segment"]["offset"].number, 1000);
    EXPECT_EQ(numbers(front["segment"]["keys"]), "[0, 4000]");
    EXPECT_EQ(numbers(front["segment"]["intervals"][0]), "[1000, 5000]");
    // Names are valid JSON whatever bytes the document holds.
    EXPECT_EQ(scene["layers"][1]["name"].string, "Back\x1b[2J\xc3\xbf");

    const minijson::Value& top = front["effects"][0];
    EXPECT_EQ(top["class_ident"][0].string, "0xb0c5e11e");
    EXPECT_EQ(top["class_ident"][1].string, "0x2a7d4f03");
    EXPECT_EQ(top["class_name"].string, "Box effect");
    EXPECT_EQ(top["name"].string, "Top box");
    EXPECT_EQ(top["segment"]["offset"].number, 100);
    EXPECT_EQ(numbers(top["segment"]["intervals"][0]), "[100, 1100]");
    EXPECT_EQ(numbers(top["scene_intervals"][0]), "[1100, 2100]");

    const minijson::Value& position = top["groups"][0]["params"][0];
    EXPECT_EQ(top["groups"][0]["name"].string, "Transform");
    EXPECT_EQ(position["name"].string, "Position");
    EXPECT_EQ(position["type_name"].string, "vector2");
    EXPECT_TRUE(position["animated"].boolean);
    const minijson::Value& keys = position["controller"]["keys"];
    ASSERT_EQ(keys.size(), 2u);
    EXPECT_EQ(keys[0]["kind"].string, "value");
    EXPECT_EQ(keys[0]["flags"].number, 4);  // smooth
    EXPECT_EQ(keys[0]["continuity"].number, 0.25);
    EXPECT_EQ(keys[0]["bias"].number, -0.5);
    EXPECT_EQ(keys[1]["time"].number, 1000);
    EXPECT_EQ(numbers(keys[1]["value"]), "[100, 50]");

    const minijson::Value& attributes = top["groups"][1]["params"];
    EXPECT_EQ(attributes[2]["static_value"].number, 0.5);
    EXPECT_TRUE(attributes[2]["range"]["clamped"].boolean);
    EXPECT_EQ(attributes[2]["range"]["maximum"].number, 1);
    EXPECT_EQ(attributes[3]["static_value"].number, 1);
    EXPECT_EQ(attributes[3]["labels"][1]["text"].string, "Crossed");
    EXPECT_EQ(attributes[4]["type_name"].string, "file");
    EXPECT_EQ(attributes[4]["static_value"]["file"].number, 1);  // the handle's number
    EXPECT_EQ(attributes[4]["filters"]["family"][1].string, "0x02000000");

    const minijson::Value& files = doc["files"];
    ASSERT_EQ(files.size(), 2u);
    EXPECT_TRUE(files[0]["folder"].boolean);
    EXPECT_EQ(files[0]["name"].string, "textures");
    EXPECT_TRUE(files[0]["item"].is_null());
    EXPECT_EQ(files[1]["parent"].number, 0);
    EXPECT_EQ(files[1]["item"]["class_name"].string, "Text file");
    EXPECT_EQ(files[1]["item"]["name"].string, "notes.txt");
    EXPECT_EQ(files[1]["item"]["info"].string, "12 bytes, 2 lines");

    EXPECT_EQ(doc["music"].string, "music/song.ogg");
    ASSERT_EQ(doc["devices"].size(), 1u);
    EXPECT_EQ(doc["devices"][0]["name"].string, "OpenGL Device Driver");
    EXPECT_EQ(doc["devices"][0]["family"][1].string, "0x03000001");
}

TEST_F(InspectCommandTest, AtGivesValuesAndTheDrawnEffectsInDrawingOrder) {
    ToolRun r = inspect("--json --at 500,1600 --at=-20");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    minijson::Value doc = parsed(r.out);
    const minijson::Value& at = doc["at"];
    ASSERT_EQ(at.size(), 3u);

    // At 500 the front layer is off: only the back box draws.
    EXPECT_EQ(at[0]["time"].number, 500);
    ASSERT_EQ(at[0]["drawn"].size(), 1u);
    EXPECT_EQ(at[0]["drawn"][0]["layer"].number, 1);
    EXPECT_EQ(at[0]["drawn"][0]["local_time"].number, 500);
    // The top box is not drawn; its values are those of its local time -600, before its
    // first key.
    const minijson::Value& top_at_500 = at[0]["effects"][0];
    EXPECT_EQ(top_at_500["layer"].number, 0);
    EXPECT_FALSE(top_at_500["drawn"].boolean);
    EXPECT_EQ(top_at_500["local_time"].number, -600);
    EXPECT_EQ(numbers(top_at_500["values"][0][0]), "[0, 0]");

    // At 1600 the last layer draws first; the first layer's box ends on top, at local
    // time 1600 - 1000 - 100.
    ASSERT_EQ(at[1]["drawn"].size(), 2u);
    EXPECT_EQ(at[1]["drawn"][0]["layer"].number, 1);
    EXPECT_EQ(at[1]["drawn"][0]["local_time"].number, 1600);
    EXPECT_EQ(at[1]["drawn"][1]["layer"].number, 0);
    EXPECT_EQ(at[1]["drawn"][1]["effect"].number, 0);
    EXPECT_EQ(at[1]["drawn"][1]["local_time"].number, 500);
    const minijson::Value& top = at[1]["effects"][0];
    EXPECT_TRUE(top["drawn"].boolean);
    EXPECT_EQ(numbers(top["values"][0][0]), "[50, 25]");  // half-way between the keys
    EXPECT_EQ(top["values"][1][3].number, 1);
    EXPECT_EQ(top["values"][1][4]["file"].number, 1);
    EXPECT_EQ(top["values"][1][4]["local_time"].number, 500);

    EXPECT_EQ(at[2]["drawn"].size(), 0u);  // before the scene's layers switch on

    // The text shows the same, aligned, with the document's names made harmless.
    ToolRun text = inspect("--at 1600");
    ASSERT_EQ(text.exit_code, 0) << text.err;
    EXPECT_NE(text.out.find("    layer  effect  local time  name\n"
                            "        1       0        1600  \"Back box\"\n"
                            "        0       0         500  \"Top box\"\n"),
              std::string::npos)
        << text.out;
    EXPECT_NE(text.out.find("\"Transform\"   \"Position\"  (50, 25)\n"), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("layer 1 \"Back\\x1b[2J\\xff\""), std::string::npos) << text.out;
    EXPECT_EQ(text.out.find('\x1b'), std::string::npos);
}

TEST(InspectCommand, AMissingEffectClassFailsWithTheLoadMessages) {
    TempDir dir;
    std::string path = dir.file("demo.dmo");
    write_document(path, dir, false);

    // Without the example library beside the document the box effect is unknown.
    for (const char* format : {"", "--json "}) {
        SCOPED_TRACE(format);
        ToolRun r = velkaram(dir, std::string("inspect ") + format + shell_quoted(path));
        EXPECT_EQ(r.exit_code, 1);
        const std::string message =
            "Load Layer: Effect Box effect (0xb0c5e11e, 0x2a7d4f03)cannot be created. Propably missing DLL.";
        EXPECT_NE(r.err.find(path + ": the document did not load (result 5)\n"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("  message: " + message + "\n"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("  box \"Load Error\": Loading file failed.\n"), std::string::npos) << r.err;
        if (*format) {
            minijson::Value doc = parsed(r.out);
            EXPECT_FALSE(doc["loaded"].boolean);
            EXPECT_EQ(doc["result"].number, 5);
            EXPECT_EQ(doc["messages"][0].string, message);
            EXPECT_EQ(doc["boxes"][0]["text"].string,
                      "Loading file failed.\n\nFollowing error occured:\n" + message + "\n");
            EXPECT_EQ(doc["boxes"][0]["icon"].string, "error");
            EXPECT_TRUE(doc["scene"].is_null());
        }
    }

    // The "plugins" folder beside the document is where the tool looks by default.
    std::filesystem::create_directory_symlink(example_plugins(), dir.file("plugins"));
    ToolRun r = velkaram(dir, "inspect --json " + shell_quoted(path));
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(parsed(r.out)["plugins"]["folder"].string, dir.file("plugins"));
}

TEST(InspectCommand, UsageErrorsAndUnreadableDocuments) {
    TempDir dir;
    // A document of a scene alone.
    ChunkWriterC w;
    w.open_memory("VORNA|VELKARAM", 14);
    w.start_chunk(0x2000, 0x10001);
    DemoSceneC().save(&w);
    w.finish_chunk();
    w.close();
    std::string doc = shell_quoted(dir.write("demo.dmo", std::string(w.memory().begin(), w.memory().end())));
    struct Case {
        std::string args;
        int exit_code;
        std::string in_stdout, in_stderr;  // "" matches anything
    };
    const Case cases[] = {
        {"--help", 0, "  inspect ", ""},
        {"inspect --help", 0, "--at T1,T2,...", ""},
        {"inspect", 2, "", "no DOC given"},
        {"inspect --xml " + doc, 2, "", "unknown option \"--xml\""},
        {"inspect " + doc + " " + doc, 2, "", "more than one DOC given"},
        {"inspect " + doc + " --at", 2, "", "--at needs a list of ticks"},
        {"inspect --at 1,,2 " + doc, 2, "", "--at \"1,,2\": expected ticks"},
        {"inspect --at 1.5 " + doc, 2, "", "expected ticks"},
        {"inspect --at 2147483648 " + doc, 2, "", "expected ticks"},
        {"inspect --at ' 1' " + doc, 2, "", "expected ticks"},
        {"inspect --plugins " + shell_quoted(dir.file("none")) + " " + doc, 2, "", "not a folder"},
        {"inspect " + shell_quoted(dir.file("missing.dmo")), 1, "",
         "missing.dmo: cannot read the file: No such file or directory"},
        {"inspect " + shell_quoted(dir.path()), 1, "", "cannot read the file: not a regular file"},
        // A document without a device does not load, as in the player.
        {"inspect " + doc, 1, "", "box \"Load Error\": No default device driver."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        ToolRun r = velkaram(dir, c.args);
        EXPECT_EQ(r.exit_code, c.exit_code);
        EXPECT_NE(r.out.find(c.in_stdout), std::string::npos) << r.out;
        EXPECT_NE(r.err.find(c.in_stderr), std::string::npos) << r.err;
    }
}

// A document whose scene shows a "Scene" item: the item's own layers and effects are
// listed with it, and --at follows the "Scene Effect" into the child at the child's
// time (here 2500 wrapped into the child's length of 1000).
TEST(InspectCommand, NestedScenesAreShownWithTheirValuesAtTheChildsTime) {
    TempDir dir;
    const std::string path = dir.file("nested.dmo");
    {
        ClassFactoryC factory;
        player::register_builtin_classes(factory);
        factory.load_plugins(example_plugins().c_str());
        register_scene_classes(factory);
        std::unique_ptr<FileRefListC, Releaser> files(new FileRefListC());
        std::unique_ptr<DemoSceneC, Releaser> scene(new DemoSceneC());
        DeviceSetC devices;

        auto* item = new SceneItemC();
        item->set_name("inner");
        DemoSceneC* inner = item->get_scene();
        inner->set_length(1000);
        auto* inner_layer = new DemoLayerC();
        set_segment(inner_layer->get_time_span(), 0, 0, 1000);
        auto* box = static_cast<DemoEffectC*>(factory.create(kBox));
        ASSERT_NE(box, nullptr);
        box->set_name("Inner box");
        set_segment(box->get_time_span(), 0, 0, 1000);
        inner_layer->add_effect(box);
        inner->add_layer(inner_layer);
        FileRefC* handle = files->add_file(item, 0);

        auto* effect = static_cast<DemoEffectC*>(factory.create(SceneEffectC::class_id()));
        ASSERT_NE(effect, nullptr);
        effect->set_name("Window");
        set_segment(effect->get_time_span(), 0, 0, 8192);
        effect->set_default_file(0, handle);
        auto* layer = new DemoLayerC();
        set_segment(layer->get_time_span(), 0, 0, 8192);
        layer->add_effect(effect);
        scene->set_length(8192);
        scene->add_layer(layer);
        devices.add_device(static_cast<DeviceIfaceC*>(factory.create(ClassIdentC(0, 0x2710))));
        DocumentSaverC::Source source{files.get(), scene.get(), &devices, ""};
        ASSERT_EQ(DocumentSaverC::save_file(path.c_str(), source), 0);
    }
    const std::string options = " --plugins " + shell_quoted(example_plugins()) + " " + shell_quoted(path);
    ToolRun r = velkaram(dir, "inspect --json --at 2500" + options);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    minijson::Value doc = parsed(r.out);
    const minijson::Value& item = doc["files"][0]["item"];
    EXPECT_EQ(item["class_name"].string, "Scene");
    EXPECT_EQ(item["info"].string, "640 x 480, 1 layers");
    EXPECT_EQ(item["scene"]["length"].number, 1000);
    EXPECT_EQ(item["scene"]["layers"][0]["effects"][0]["name"].string, "Inner box");

    const minijson::Value& window = doc["at"][0]["effects"][0];
    EXPECT_TRUE(window["drawn"].boolean);
    EXPECT_EQ(window["inside_file"].number, 0);
    const minijson::Value& inside = window["inside"];
    EXPECT_EQ(inside["time"].number, 500);
    ASSERT_EQ(inside["drawn"].size(), 1u);
    EXPECT_EQ(inside["drawn"][0]["local_time"].number, 500);
    EXPECT_TRUE(inside["effects"][0]["drawn"].boolean);

    ToolRun text = velkaram(dir, "inspect --at 2500" + options);
    ASSERT_EQ(text.exit_code, 0) << text.err;
    EXPECT_NE(text.out.find("file #0 holds scene \"inner\"\n"), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("\nat 500 inside file #0 (layer 0, effect 0 at 2500) (0.244141 s)\n"), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("\"Inner box\""), std::string::npos);
}
