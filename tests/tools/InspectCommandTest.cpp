#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "ToolRun.h"
#include "demosystem/ChunkWriterC.h"
#include "demosystem/ClassFactoryC.h"
#include "demosystem/DeviceIfaceC.h"
#include "demosystem/DeviceSetC.h"
#include "demosystem/FileRefC.h"
#include "demosystem/FileRefListC.h"
#include "demosystem/ImportedItemC.h"
#include "document/DocumentSaverC.h"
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

using testing_helpers::TempDir;
// The tool promises its keys in a fixed order: ordered_json keeps them as written.
using json = nlohmann::ordered_json;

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
    param<FloatParamC>(top, 1, 2)->set_step_count(7);   // unlike its increment, 0.01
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

json parsed(const std::string& text) {
    json v = json::parse(text, nullptr, false);
    EXPECT_FALSE(v.is_discarded()) << "not JSON:\n" << text;
    return v.is_discarded() ? json() : v;
}

// A JSON array of numbers as text, "[1, 2]", for compact comparisons.
std::string numbers(const json& v) {
    std::string out = "[";
    for (size_t i = 0; i < v.size(); ++i) {
        char text[32];
        std::snprintf(text, sizeof text, "%g", v[i].get<double>());
        out += (i ? ", " : "") + std::string(text);
    }
    return out + "]";
}

using Keys = std::vector<std::string>;

// Walks the report and checks every object's keys against the order that
// docs/velkaram-inspect.md promises for its kind; answers the kinds it has seen, so
// that a test can tell that its document reaches every kind.
class KeyOrder {
public:
    std::set<std::string> seen;

    void report(const json& doc) {
        // A document that did not load ends the report after "plugins".
        const bool loaded = field(doc, "loaded") == true;
        Keys top = {"format_version", "file", "loaded", "result", "messages", "boxes", "plugins",
                    "scene",          "music", "devices", "files", "at"};
        if (!loaded) top.resize(7);
        object(doc, "report", top);
        for (const json& b : field(doc, "boxes")) object(b, "box", {"caption", "text", "icon"});
        object(field(doc, "plugins"), "plugins", {"folder", "found", "classes"});
        for (const json& c : field(field(doc, "plugins"), "classes"))
            object(c, "class", {"ident", "family", "kind", "name", "source"});
        if (!loaded) return;
        scene(field(doc, "scene"));
        for (const json& d : field(doc, "devices")) object(d, "device", {"class_ident", "family", "name"});
        for (const json& f : field(doc, "files")) {
            object(f, "file entry", {"index", "folder", "name", "parent", "flags", "item"});
            if (!field(f, "item").is_null())
                object(field(f, "item"), "item",
                       {"class_ident", "class_name", "family", "name", "info", "duration", "scene", "image", "zoom",
                        "lightwave"});
            if (field(field(f, "item"), "zoom").is_object())
                object(field(field(f, "item"), "zoom"), "zoom", {"pictures", "width", "height", "names"});
            const json& lightwave = field(field(f, "item"), "lightwave");
            if (lightwave.is_object()) {
                object(lightwave, "lightwave",
                       {"imported", "objects", "cameras", "lights", "bones", "first_frame", "last_frame", "fps",
                        "stored_files"});
                for (const json& stored : field(lightwave, "stored_files"))
                    object(stored, "stored file", {"name", "size"});
            }
        }
        for (const json& a : field(doc, "at")) {
            object(a, "at", {"time", "drawn", "effects"});
            for (const json& d : field(a, "drawn")) object(d, "drawn", {"layer", "effect", "local_time"});
            for (const json& e : field(a, "effects")) {
                object(e, "effect at", {"layer", "effect", "local_time", "drawn", "values", "inside_file", "inside"});
                for (const json& group : field(e, "values"))
                    for (const json& v : group)
                        if (v.is_object()) object(v, "file value at", {"file", "local_time"});
            }
        }
    }

private:
    // A missing key reads as null: the report may end early (a document that did not
    // load), and the key lists below catch what is missing.
    static const json& field(const json& o, const char* key) {
        static const json none;
        return o.is_object() && o.contains(key) ? o[key] : none;
    }
    void object(const json& o, const std::string& kind, const Keys& expected) {
        seen.insert(kind);
        ASSERT_TRUE(o.is_object()) << kind << ": " << o.dump();
        Keys keys;
        for (const auto& item : o.items()) keys.push_back(item.key());
        EXPECT_EQ(keys, expected) << kind;
    }
    void segment(const json& s) { object(s, "segment", {"offset", "keys", "intervals"}); }
    void scene(const json& s) {
        object(s, "scene", {"name", "length", "ticks_per_second", "width", "height", "tempo", "beat_division", "grid",
                            "view_value", "background", "markers", "layers"});
        for (const json& m : field(s, "markers")) object(m, "marker", {"time", "value", "name"});
        for (const json& layer : field(s, "layers")) {
            object(layer, "layer", {"index", "name", "flags", "segment", "effects"});
            segment(field(layer, "segment"));
            for (const json& e : field(layer, "effects")) effect(e);
        }
    }
    void effect(const json& e) {
        object(e, "effect",
               {"index", "class_ident", "class_name", "name", "flags", "segment", "scene_intervals", "groups"});
        segment(field(e, "segment"));
        for (const json& g : field(e, "groups")) {
            object(g, "group", {"index", "ident", "name", "flags", "params"});
            for (const json& p : field(g, "params")) param(p);
        }
    }
    void param(const json& p) {
        object(p, "param", {"index", "ident", "type", "type_name", "name", "flags", "animated", "style", "step_count",
                            "increment", "range", "labels", "filters", "static_value", "controller"});
        if (!field(p, "range").is_null()) object(field(p, "range"), "range", {"clamped", "minimum", "maximum"});
        for (const json& l : field(p, "labels")) object(l, "label", {"value", "text"});
        if (!field(p, "filters").is_null()) object(field(p, "filters"), "filters", {"family", "class"});
        if (field(p, "static_value").is_object())
            object(field(p, "static_value"), "file value", {"file", "time_offset", "time_scale"});
        if (field(p, "controller").is_null()) return;
        object(field(p, "controller"), "controller", {"type", "channels", "before_mode", "after_mode", "keys"});
        for (const json& k : field(field(p, "controller"), "keys")) {
            if (field(k, "kind") == "value")
                object(k, "value key",
                       {"kind", "time", "flags", "value", "ease_in", "ease_out", "tension", "continuity", "bias"});
            else if (field(k, "kind") == "file")
                object(k, "file key", {"kind", "time", "flags", "file", "time_offset", "time_scale"});
            else
                object(k, "time key", {"kind", "time", "flags"});
        }
    }
};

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
    json doc = parsed(r.out);
    // Every object's keys in the documented order, at every level: with --at, every
    // kind of object the report has except boxes (below, for a document that does not
    // load) and the keys of file and time controllers, which this document lacks.
    ToolRun with_at = inspect("--json --at 1600");
    ASSERT_EQ(with_at.exit_code, 0) << with_at.err;
    KeyOrder order;
    order.report(parsed(with_at.out));
    EXPECT_EQ(order.seen, (std::set<std::string>{"report", "plugins", "class", "scene", "marker", "layer",
                                                 "segment", "effect", "group", "param", "range", "label", "filters",
                                                 "file value", "controller", "value key", "device", "file entry",
                                                 "item", "at", "drawn", "effect at", "file value at"}));
    EXPECT_EQ(doc["format_version"], 1);
    EXPECT_EQ(doc["file"], path);
    EXPECT_TRUE(doc["loaded"].get<bool>());
    EXPECT_EQ(doc["messages"].size(), 0u);
    EXPECT_EQ(doc["boxes"].size(), 0u);
    EXPECT_EQ(doc["at"].size(), 0u);
    // The built-in classes first, then the example library's, then the scene classes.
    json& classes = doc["plugins"]["classes"];
    EXPECT_EQ(classes[0]["source"], "<internal>");
    std::vector<std::string> sources;
    for (size_t i = 0; i < classes.size(); ++i) {
        const std::string source = classes[i]["source"];
        if (sources.empty() || sources.back() != source) sources.push_back(source);
        if (classes[i]["name"] == "Box effect") {
            EXPECT_EQ(source, "example.so");
        }
    }
    EXPECT_EQ(sources, (std::vector<std::string>{"<internal>", "example.so", "<internal>"}));
    EXPECT_EQ(classes[classes.size() - 4]["name"], "Scene Effect");

    json& scene = doc["scene"];
    EXPECT_EQ(scene["length"], 8192);
    EXPECT_EQ(scene["ticks_per_second"], 2048);
    EXPECT_EQ(scene["width"], 800);
    EXPECT_EQ(numbers(scene["grid"]), "[2, 4]");
    EXPECT_EQ(numbers(scene["background"]), "[0.25, 0.5, 0.75, 1]");
    EXPECT_EQ(scene["markers"][0]["time"], 2048);
    EXPECT_EQ(scene["markers"][0]["value"], 3);
    EXPECT_EQ(scene["markers"][0]["name"], "drop");

    json& front = scene["layers"][0];
    EXPECT_EQ(front["name"], "Front");
    EXPECT_EQ(front["segment"]["offset"], 1000);
    EXPECT_EQ(numbers(front["segment"]["keys"]), "[0, 4000]");
    EXPECT_EQ(numbers(front["segment"]["intervals"][0]), "[1000, 5000]");
    // Names are valid JSON whatever bytes the document holds.
    EXPECT_EQ(scene["layers"][1]["name"], "Back\x1b[2J\xc3\xbf");

    json& top = front["effects"][0];
    EXPECT_EQ(top["class_ident"][0], "0xb0c5e11e");
    EXPECT_EQ(top["class_ident"][1], "0x2a7d4f03");
    EXPECT_EQ(top["class_name"], "Box effect");
    EXPECT_EQ(top["name"], "Top box");
    EXPECT_EQ(top["segment"]["offset"], 100);
    EXPECT_EQ(numbers(top["segment"]["intervals"][0]), "[100, 1100]");
    EXPECT_EQ(numbers(top["scene_intervals"][0]), "[1100, 2100]");

    json& position = top["groups"][0]["params"][0];
    EXPECT_EQ(top["groups"][0]["name"], "Transform");
    EXPECT_EQ(position["name"], "Position");
    EXPECT_EQ(position["type_name"], "vector2");
    EXPECT_TRUE(position["animated"].get<bool>());
    json& keys = position["controller"]["keys"];
    ASSERT_EQ(keys.size(), 2u);
    EXPECT_EQ(keys[0]["kind"], "value");
    EXPECT_EQ(keys[0]["flags"], 4);  // smooth
    EXPECT_EQ(keys[0]["continuity"], 0.25);
    EXPECT_EQ(keys[0]["bias"], -0.5);
    EXPECT_EQ(keys[1]["time"], 1000);
    EXPECT_EQ(numbers(keys[1]["value"]), "[100, 50]");

    json& attributes = top["groups"][1]["params"];
    EXPECT_EQ(attributes[2]["static_value"], 0.5);
    // Opacity can be animated but is not: the flag word has 0x200 and not 0x100.
    EXPECT_EQ(attributes[2]["flags"].get<uint32_t>() & 0x300u, 0x200u);
    EXPECT_FALSE(attributes[2]["animated"].get<bool>());
    EXPECT_EQ(attributes[2]["step_count"], 7);
    EXPECT_NEAR(attributes[2]["increment"].get<double>(), 0.01, 1e-7);
    EXPECT_TRUE(attributes[2]["range"]["clamped"].get<bool>());
    EXPECT_EQ(attributes[2]["range"]["maximum"], 1);
    EXPECT_EQ(attributes[3]["static_value"], 1);
    EXPECT_EQ(attributes[3]["labels"][1]["text"], "Crossed");
    EXPECT_EQ(attributes[4]["type_name"], "file");
    EXPECT_EQ(attributes[4]["static_value"]["file"], 1);  // the handle's number
    EXPECT_EQ(attributes[4]["filters"]["family"][1], "0x02000000");

    json& files = doc["files"];
    ASSERT_EQ(files.size(), 2u);
    EXPECT_TRUE(files[0]["folder"].get<bool>());
    EXPECT_EQ(files[0]["name"], "textures");
    EXPECT_TRUE(files[0]["item"].is_null());
    EXPECT_EQ(files[1]["parent"], 0);
    EXPECT_EQ(files[1]["item"]["class_name"], "Text file");
    EXPECT_EQ(files[1]["item"]["name"], "notes.txt");
    EXPECT_EQ(files[1]["item"]["info"], "12 bytes, 2 lines");

    EXPECT_EQ(doc["music"], "music/song.ogg");
    ASSERT_EQ(doc["devices"].size(), 1u);
    EXPECT_EQ(doc["devices"][0]["name"], "OpenGL Device Driver");
    EXPECT_EQ(doc["devices"][0]["family"][1], "0x03000001");
}

// Times in seconds, m:ss and marker names are the ticks they stand for in this
// document (120 beats a minute in fours: 2048 ticks a second); an unknown marker is
// refused with the markers there are.
TEST_F(InspectCommandTest, AtTakesSecondsMinutesAndMarkerNames) {
    ToolRun r = inspect("--json --at drop,0.5s,0:01.25");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    json doc = parsed(r.out);
    ASSERT_EQ(doc["at"].size(), 3u);
    EXPECT_EQ(doc["at"][0]["time"], 2048);
    EXPECT_EQ(doc["at"][1]["time"], 1024);
    EXPECT_EQ(doc["at"][2]["time"], 2560);

    ToolRun unknown = inspect("--at chorus");
    EXPECT_EQ(unknown.exit_code, 1);
    EXPECT_EQ(unknown.out, "");
    EXPECT_NE(unknown.err.find("velkaram inspect: --at \"chorus\" is not a marker of the document; its markers: "
                               "\"drop\""),
              std::string::npos)
        << unknown.err;
}

TEST_F(InspectCommandTest, AtGivesValuesAndTheDrawnEffectsInDrawingOrder) {
    ToolRun r = inspect("--json --at 500,1600 --at=-20");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    json doc = parsed(r.out);
    json& at = doc["at"];
    ASSERT_EQ(at.size(), 3u);

    // At 500 the front layer is off: only the back box draws.
    EXPECT_EQ(at[0]["time"], 500);
    ASSERT_EQ(at[0]["drawn"].size(), 1u);
    EXPECT_EQ(at[0]["drawn"][0]["layer"], 1);
    EXPECT_EQ(at[0]["drawn"][0]["local_time"], 500);
    // The top box is not drawn; its values are those of its local time -600, before its
    // first key.
    json& top_at_500 = at[0]["effects"][0];
    EXPECT_EQ(top_at_500["layer"], 0);
    EXPECT_FALSE(top_at_500["drawn"].get<bool>());
    EXPECT_EQ(top_at_500["local_time"], -600);
    EXPECT_EQ(numbers(top_at_500["values"][0][0]), "[0, 0]");

    // At 1600 the last layer draws first; the first layer's box ends on top, at local
    // time 1600 - 1000 - 100.
    ASSERT_EQ(at[1]["drawn"].size(), 2u);
    EXPECT_EQ(at[1]["drawn"][0]["layer"], 1);
    EXPECT_EQ(at[1]["drawn"][0]["local_time"], 1600);
    EXPECT_EQ(at[1]["drawn"][1]["layer"], 0);
    EXPECT_EQ(at[1]["drawn"][1]["effect"], 0);
    EXPECT_EQ(at[1]["drawn"][1]["local_time"], 500);
    json& top = at[1]["effects"][0];
    EXPECT_TRUE(top["drawn"].get<bool>());
    EXPECT_EQ(numbers(top["values"][0][0]), "[50, 25]");  // half-way between the keys
    EXPECT_EQ(top["values"][1][3], 1);
    EXPECT_EQ(top["values"][1][4]["file"], 1);
    EXPECT_EQ(top["values"][1][4]["local_time"], 500);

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
            json doc = parsed(r.out);
            KeyOrder order;  // before the lookups below add keys to `doc`
            order.report(doc);
            EXPECT_EQ(order.seen.count("box"), 1u);
            EXPECT_FALSE(doc["loaded"].get<bool>());
            EXPECT_EQ(doc["result"], 5);
            EXPECT_EQ(doc["messages"][0], message);
            EXPECT_EQ(doc["boxes"][0]["text"],
                      "Loading file failed.\n\nFollowing error occured:\n" + message + "\n");
            EXPECT_EQ(doc["boxes"][0]["icon"], "error");
            EXPECT_TRUE(doc["scene"].is_null());
        }
    }

    // The "plugins" folder beside the document is where the tool looks by default.
    std::filesystem::create_directory_symlink(example_plugins(), dir.file("plugins"));
    ToolRun r = velkaram(dir, "inspect --json " + shell_quoted(path));
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(parsed(r.out)["plugins"]["folder"], dir.file("plugins"));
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
        // stdout holds in_stdout; "" means stdout must be empty. stderr holds in_stderr.
        std::string in_stdout, in_stderr;
    };
    const Case cases[] = {
        {"--help", 0, "  inspect ", ""},
        {"inspect --help", 0, "--at T1,T2,...", ""},
        {"inspect", 2, "", "no DOC given"},
        {"inspect --xml " + doc, 2, "", "unknown option \"--xml\""},
        {"inspect " + doc + " " + doc, 2, "", "more than one DOC given"},
        {"inspect " + doc + " --at", 2, "", "--at needs a list of times"},
        {"inspect --at 1,,2 " + doc, 2, "", "--at: a time is empty"},
        {"inspect --at 1.5 " + doc, 2, "", "--at: \"1.5\" is not a time: expected ticks (4096), seconds (12.5s)"},
        {"inspect --at 2147483648 " + doc, 2, "", "\"2147483648\" is out of the range of ticks"},
        {"inspect --at 1:75 " + doc, 2, "", "\"1:75\" is not a time"},
        {"inspect --plugins " + shell_quoted(dir.file("none")) + " " + doc, 2, "", "not a folder"},
        {"inspect " + shell_quoted(dir.file("missing.dmo")), 1, "",
         "missing.dmo: cannot read the file: No such file or directory"},
        {"inspect " + shell_quoted(dir.path()), 1, "", "cannot read the file: not a regular file"},
        // A document without a device does not load, as in the player.
        // A document without a device does not load, as in the player; the report's
        // first part still goes to stdout.
        {"inspect " + doc, 1, "plugins ", "box \"Load Error\": No default device driver."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        ToolRun r = velkaram(dir, c.args);
        EXPECT_EQ(r.exit_code, c.exit_code);
        if (c.in_stdout.empty())
            EXPECT_EQ(r.out, "");
        else
            EXPECT_NE(r.out.find(c.in_stdout), std::string::npos) << r.out;
        EXPECT_NE(r.err.find(c.in_stderr), std::string::npos) << r.err;
        // A usage error is its line and where the help is, not the whole help.
        if (c.exit_code == 2) {
            EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 2) << r.err;
            EXPECT_TRUE(r.err.ends_with("\nTry 'velkaram inspect --help' for its options.\n")) << r.err;
        }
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
    json doc = parsed(r.out);
    json& item = doc["files"][0]["item"];
    EXPECT_EQ(item["class_name"], "Scene");
    EXPECT_EQ(item["info"], "640 x 480, 1 layers");
    EXPECT_EQ(item["scene"]["length"], 1000);
    EXPECT_EQ(item["scene"]["layers"][0]["effects"][0]["name"], "Inner box");

    json& window = doc["at"][0]["effects"][0];
    EXPECT_TRUE(window["drawn"].get<bool>());
    EXPECT_EQ(window["inside_file"], 0);
    json& inside = window["inside"];
    EXPECT_EQ(inside["time"], 500);
    ASSERT_EQ(inside["drawn"].size(), 1u);
    EXPECT_EQ(inside["drawn"][0]["local_time"], 500);
    EXPECT_TRUE(inside["effects"][0]["drawn"].get<bool>());

    ToolRun text = velkaram(dir, "inspect --at 2500" + options);
    ASSERT_EQ(text.exit_code, 0) << text.err;
    EXPECT_NE(text.out.find("file #0 holds scene \"inner\"\n"), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("\nat 500 inside file #0 (layer 0, effect 0 at 2500) (0.244141 s)\n"), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("\"Inner box\""), std::string::npos);
}
