/*
 * Runs the built velkaram tool through the shell and checks its tracks and preview commands.
 * tool() starts it in the temporary directory with stdout and stderr sent to files, and returns
 * the exit code and both texts. Loaded builds a description in process and loads the bytes as the
 * player does, so exported keys can be compared with the keys they came from. Exit code 2 marks
 * usage mistakes, and 1 marks a command that ran and failed.
 */
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "demosystem/ClassFactoryC.h"
#include "document/LoadedDocument.h"
#include "helpers/TempDir.h"
#include "model/DemoEffectC.h"
#include "model/DemoLayerC.h"
#include "model/DemoSceneC.h"
#include "model/FloatParamC.h"
#include "model/ParamGroupBaseC.h"
#include "model/SceneClasses.h"
#include "player/BuiltinClasses.h"
#include "velkaram/Description.h"
#include "velkaram/TrackFile.h"

// `velkaram tracks`: a document's keys written as .track files at whole rows, shown
// again, and baked back by a description into the same values at every row.

using velkaram::SyncKey;

namespace {

struct ToolRun {
    int code = -1;
    std::string out, err;
};

// The status is decoded with WIFEXITED, so a run ended by a signal reports -1 rather than an exit
// code.
ToolRun tool(const testing_helpers::TempDir& dir, const std::string& args) {
    const std::string out = dir.file("out.txt"), err = dir.file("err.txt");
    const int status = std::system(("cd '" + dir.path() + "' && '" + VELKARAM_TOOL + "' " + args + " >'" + out + "' 2>'" +
                                    err + "'")
                                       .c_str());
    return ToolRun{WIFEXITED(status) ? WEXITSTATUS(status) : -1, testing_helpers::read_file(out),
               testing_helpers::read_file(err)};
}

// Builds one layer named top holding a Box effect named b2, whose clock runs 256 ticks behind the
// scene's. The argument is spliced into the Attributes group's parameter list, and an empty string
// leaves that list empty.
std::string description(const std::string& opacity) {
    return R"({"format_version": 1,
 "scene": {"length": 16384, "width": 64, "height": 48, "tempo": 120, "beat_division": 4,
   "layers": [{"name": "top", "segment": {"keys": [0, 16384]},
     "effects": [{"class_name": "Box effect", "name": "b2", "segment": {"offset": 256, "keys": [0, 16384]},
       "groups": [{"name": "Attributes", "params": [)" +
           opacity + R"(]}]}]}]}}
)";
}

// The document a description builds, loaded as the player loads it, and its opacity.
struct Loaded {
    ClassFactoryC factory;
    std::vector<uint8_t> bytes;
    LoadedDocument doc;
    FloatParamC* opacity = nullptr;
    // A failed build does not stop the constructor. opacity is set only when the document loaded,
    // so callers must check it for null.
    Loaded(const testing_helpers::TempDir& dir, const std::string& text) {
        player::register_builtin_classes(factory);
        factory.load_plugins((std::string(VK_PLUGIN_DIR) + "/example").c_str());
        register_scene_classes(factory);
        velkaram::DescriptionError error;
        EXPECT_TRUE(velkaram::build_description(factory, text, "demo.json", dir.path(), bytes, error)) << error.text();
        doc = load_document_memory(factory, bytes.data(), bytes.size());
        // Found by position, as the third parameter of group 1 of the first effect, and cast
        // without a check.
        if (doc.loaded()) opacity = static_cast<FloatParamC*>(doc.scene().layer_at(0)->effect_at(0)->group_at(1)->param_at(2));
    }
};

}  // namespace

TEST(TracksCommand, ExportWritesKeysAtWholeRowsThatBakeBackToTheSameValues) {
    testing_helpers::TempDir dir;
    // Keys on the effect's clock, which runs 256 ticks (two rows) behind the scene's.
    const std::string keyed = R"({"name": "Opacity", "controller": {"keys": [
        {"time": -256, "value": 0.2, "flags": ["linear"]}, {"time": 768, "value": 0.8, "flags": ["hold"]},
        {"time": 1280, "value": 0.4, "flags": ["smooth"]}, {"time": 2304, "value": 1.0, "flags": ["smooth"]}]}})";
    dir.write("demo.json", description(keyed));
    // --base demo and the track name top:b2.Attributes.Opacity give the file name checked next,
    // with ':' escaped as -3A.
    ToolRun r = tool(dir, "tracks export demo.json --param top/b2/Attributes/Opacity -o out --base demo --plugins " + std::string(VK_PLUGIN_DIR) + "/example");
    ASSERT_EQ(r.code, 0) << r.err;
    const std::string file = dir.file("out/demo_top-3Ab2.Attributes.Opacity.track");
    EXPECT_NE(r.out.find("top:b2.Attributes.Opacity"), std::string::npos) << r.out;
    std::vector<SyncKey> keys;
    std::string why;
    ASSERT_TRUE(velkaram::read_track_file(file, keys, why)) << why;
    ASSERT_FALSE(keys.empty());
    // Scene tick is effect tick + 256, and row is scene tick / 128. So the first key at -256 lands
    // on row 0 and the last key at 2304 on row 20.
    EXPECT_EQ(keys.front().row, 0);   // scene tick 0
    EXPECT_EQ(keys.back().row, 20);  // scene tick 2560
    // The held stretch is one step key.
    bool held = false;
    // The hold key at effect tick 768 is scene tick 1024, which is row 8.
    for (const SyncKey& k : keys) held = held || (k.row == 8 && k.type == SyncKey::kStep);
    EXPECT_TRUE(held);

    ToolRun shown = tool(dir, "tracks show out/demo_top-3Ab2.Attributes.Opacity.track");
    ASSERT_EQ(shown.code, 0) << shown.err;
    // show prints the key count and the type names.
    EXPECT_NE(shown.out.find(std::to_string(keys.size()) + " keys"), std::string::npos) << shown.out;
    EXPECT_NE(shown.out.find("step"), std::string::npos);
    EXPECT_NE(shown.out.find("linear"), std::string::npos);

    // A description naming the exported file plays the first one's values at every row.
    Loaded original(dir, description(keyed));
    Loaded baked(dir, description(R"({"name": "Opacity", "track_file": "out/demo_top-3Ab2.Attributes.Opacity.track"})"));
    ASSERT_TRUE(original.opacity && baked.opacity);
    for (int row = -2; row <= 24; ++row) {
        // The scene tick row × 128 minus the effect's offset: row -2 is tick -512 and row 24 is
        // 2816, past the last key.
        const int32_t local = row * 128 - 256;
        EXPECT_EQ(baked.opacity->value_at(local), original.opacity->value_at(local)) << "row " << row;
    }

    // A file that is not a track file exits 1, with its name leading the error.
    ToolRun broken = tool(dir, "tracks show demo.json");
    EXPECT_EQ(broken.code, 1);
    EXPECT_NE(broken.err.find("demo.json: "), std::string::npos) << broken.err;
    // Without --param the export is a usage error, and so is an unknown subcommand.
    EXPECT_EQ(tool(dir, "tracks export demo.json -o out").code, 2);
    EXPECT_EQ(tool(dir, "tracks frobnicate").code, 2);
}

// The preview's sync options are read before anything is opened: their mistakes are
// usage errors that say which option, without a display.
TEST(PreviewSyncOptions, MistakesAreUsageErrorsNamingTheOption) {
    testing_helpers::TempDir dir;
    dir.write("demo.json", description(""));
    struct Case {
        const char* args;
        const char* says;
    };
    for (const Case& c : {Case{"preview demo.json --tracks 'top/*'", "--tracks goes with --rocket"},
                          Case{"preview demo.json --rows-per-beat 4", "--rows-per-beat goes with --rocket"},
                          Case{"preview demo.json --rocket --rows-per-beat 0", "--rows-per-beat needs"},
                          Case{"preview demo.json --rocket=host:70000", "the port must be"},
                          Case{"preview demo.json --rocket --tracks", "--tracks needs at least one PATTERN"}}) {
        ToolRun r = tool(dir, c.args);
        EXPECT_EQ(r.code, 2) << c.args;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << c.args << ": " << r.err;
    }
}
