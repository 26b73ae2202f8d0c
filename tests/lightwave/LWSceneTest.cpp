/*
 * Tests LWScene, the reader for version 3 LightWave scene text. Each test builds scene text in
 * memory and passes it, with an in-memory object source, to the LWScene constructor, then checks
 * the frames, items, envelopes, displacement textures and error messages it yields. The Objects
 * source serves LWO bytes made by LwoWriter and counts loads, so tests can check how often object
 * files were fetched. The scene helper wraps construction, and failure turns a ParseException into
 * its message, or an empty string when parsing succeeds.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "helpers/LwoWriter.h"
#include "helpers/TempDir.h"
#include "lightwave/ImportLWSC3.h"
#include "lightwave/LWObject.h"
#include "lightwave/LWScene.h"
#include "support/FileSourceC.h"
#include "support/ParseException.h"

using importlw::LWScene;
using testing_helpers::LwoWriter;

namespace {

// An object of the given layers (number, name), each with one point.
std::string layered_object(std::vector<std::pair<int, std::string>> layers) {
    // Each layer becomes a LAYR chunk (its number, a zero word, an origin vector and the name)
    // followed by a PNTS chunk with one point, so every layer has geometry.
    LwoWriter w;
    w.begin_form();
    for (auto& [number, name] : layers) {
        w.begin_chunk("LAYR");
        w.u2(uint32_t(number));
        w.u2(0);
        w.vec(0, 0, 0);
        w.s0(name);
        w.end();
        w.begin_chunk("PNTS");
        w.vec(1, 2, 3);
        w.end();
    }
    w.end_form();
    return w.str();
}

// Serves objects from memory only; counts the loads.
class Objects : public vexcode::FileSourceC {
public:
    // Cache-only mode limits loads to the entries added here, so any other name, such as
    // objects/none.lwo in Failures, fails to load.
    Objects() {
        set_mode(kCacheOnly);
        add("objects/ship.lwo", layered_object({{0, "hull"}}));
        // The pod has layers 0 and 1; the scenes select them as LoadObjectLayer 1 and 2, and
        // asking for layer 3 of it is an error.
        add("objects/pod.lwo", layered_object({{0, "front"}, {1, "back"}}));
    }
    // Copies the bytes into the source's cache, with the size narrowed to int32_t.
    void add(const char* name, const std::string& bytes) { add_to_cache(name, bytes.data(), int32_t(bytes.size())); }
    // Counts every call before delegating, so a test can assert how many object files the scene
    // reader actually fetched.
    uint8_t* load_whole(const char* name, int32_t* size) override {
        ++loads;
        return FileSourceC::load_whole(name, size);
    }
    int loads = 0;
};

// Wraps the text as raw bytes under the name t.lws, which every error message quotes; trace, when
// given, is the folder for trace files.
std::unique_ptr<LWScene> scene(const std::string& text, vexcode::FileSourceC& objects, const char* trace = nullptr) {
    return std::make_unique<LWScene>("t.lws", reinterpret_cast<const uint8_t*>(text.data()), int32_t(text.size()),
                                     objects, trace);
}

// Uses a fresh Objects for each call and throws the parsed scene away; only the error message
// matters.
std::string failure(const std::string& text) {
    Objects objects;
    try {
        scene(text, objects);
    } catch (const importlw::ParseException& e) {
        return e.message();
    }
    return "";
}

const char kHeader[] = "LWSC\n3\n\n";

}  // namespace

// Pins the keyword hash for two inputs and checks that lookup maps sample keywords to their table
// numbers, is case sensitive ("lwsc" is not found) and returns -1 for unknown words.
TEST(LWScene, KeywordTable) {
    EXPECT_EQ(importlw::sceneKeywordHash(""), 1379174241u);
    EXPECT_EQ(importlw::sceneKeywordHash("LWSC"), 0xe83f5d80u);
    const char* words[] = {"", "{", "LWSC", "LoadObjectLayer", "Channel", "LightConeAngle", "Still", "BoneMotion"};
    const int numbers[] = {0, 1, 4, 10, 13, 38, 72, 98};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(importlw::lookupSceneKeyword(words[i]), numbers[i]) << words[i];
    EXPECT_EQ(importlw::lookupSceneKeyword("lwsc"), -1);
    EXPECT_EQ(importlw::lookupSceneKeyword("Plugin"), -1);
}

// With no body lines every setting keeps its default and no object file is fetched.
TEST(LWScene, HeaderOnlyGivesTheDefaults) {
    Objects objects;
    auto s = scene(kHeader, objects);
    EXPECT_EQ(s->first_frame, 0);
    EXPECT_EQ(s->last_frame, 60);
    EXPECT_EQ(s->frame_step, 1);
    EXPECT_EQ(s->frames_per_second, 25.0f);
    EXPECT_EQ(s->ambient_intensity.channels[0].value, 0.25f);
    EXPECT_TRUE(s->solid_backdrop);
    EXPECT_EQ(s->fog_color[2], 0.5490f);
    EXPECT_EQ(s->objects.count() + s->lights.count() + s->cameras.count() + s->bones.count(), 0);
    EXPECT_EQ(objects.loads, 0);
}

TEST(LWScene, ReadsItemsMotionsAndSettings) {
    Objects objects;
    // Besides the known keywords, the text holds an unknown line with an open brace and an
    // unclosed quote; the settings after it must still be read, so that line is skipped without
    // opening a block.
    auto s = scene(std::string(kHeader) +
                       "FirstFrame 5\nLastFrame 120\nFrameStep 2\nFramesPerSecond 30.5\n"
                       "SomePluginLine with { words \"and quotes\n"
                       "LoadObjectLayer 1 objects/ship.lwo\n"
                       "// first comment\n"
                       "ObjectMotion\nNumChannels 2\n"
                       "Channel 0\n{ Envelope\n  2\n  Key 1.5 0 0 0.1 0.2 0.3 0 0 extra\n"
                       "  Key 2.5 1 2 0 0 0 0.7 0.8\n  Behaviors 2 3\n}\n"
                       "Channel 8\n{ Envelope\n  1\n  Key 4 0 3 0 0 0 0 0\n  Behaviors 1 1\n}\n"
                       "PivotRotation 90 0 -45\nHController 2\n"
                       "ObjectDissolve (envelope)\n{ Envelope\n  1\n  Key 0.75 2 0 0 0 0 0 0\n  Behaviors 1 1\n}\n"
                       "MorphTarget 3\nBoneFalloffType 8\nPolygonEdgeThickness 1 2 3 4 5\n"
                       "LoadObjectLayer 1 objects/ship.lwo\n"
                       "ParentItem 1000000A\n"
                       "LoadObjectLayer 2 objects/pod.lwo\n"
                       "AddBone\nBoneName Arm\nBoneRestDirection 0 180 0\nBoneWeightMapName arm weights  \n"
                       "BoneActive 1\nAddBone\n"
                       "AddNullObject Target Null\n"
                       "AddBone\n"
                       "AddLight\nLightName Sun\nLightColor 0.5 0.25 1\nLightConeAngle 30\nLightType 2\n"
                       "LightIntensity (envelope)\n{ Envelope\n  2\n  Key 1 0 3 0 0 0 0 0\n  Key 2 1 3 0 0 0 0 0\n"
                       "  Behaviors 1 1\n}\n"
                       "AddCamera\nCameraName Eye\nZoomFactor 2.5\nFrameSize 320 200\nTargetItem 10000003\n"
                       "AmbientColor (envelope)\n"
                       "{ Envelope\n 1\n Key 0.1 0 0 0 0 0 0 0\n Behaviors 1 1\n}\n"
                       "{ Envelope\n 1\n Key 0.2 0 0 0 0 0 0 0\n Behaviors 1 1\n}\n"
                       "{ Envelope\n 1\n Key 0.3 0 0 0 0 0 0 0\n Behaviors 1 1\n}\n"
                       "FogType 2\nFogColor 1 0 0\nSolidBackdrop 0\n",
                   objects);
    EXPECT_EQ(s->first_frame, 5);
    EXPECT_EQ(s->last_frame, 120);
    EXPECT_EQ(s->frame_step, 2);
    EXPECT_EQ(s->frames_per_second, 30.5f);

    // The ship is loaded once for two items; the pod once.
    EXPECT_EQ(objects.loads, 2);
    // Two mesh entries although the ship file is named twice: repeated file names share one mesh.
    ASSERT_EQ(s->meshes.count(), 2);
    EXPECT_STREQ(s->meshes[0]->file_name.text(), "objects/ship.lwo");
    ASSERT_EQ(s->objects.count(), 4);
    const importlw::LWObjectItem& ship = *s->objects[0];
    EXPECT_STREQ(ship.name.text(), "ship");
    // The expected numbers put the item kind in the top hex digit (1 object, 2 light, 3 camera, 4
    // bone) and the item's index in that kind's list in the low digits.
    EXPECT_EQ(ship.number, 0x10000000u);
    EXPECT_EQ(ship.mesh, 0);
    EXPECT_EQ(s->objects[1]->mesh, 0);
    EXPECT_STREQ(s->objects[1]->name.text(), "ship");
    // ParentItem is read as hexadecimal: 1000000A becomes 0x1000000A.
    EXPECT_EQ(s->objects[1]->parent, 0x1000000Au);
    // A mesh of two layers names its items after the layer too.
    EXPECT_STREQ(s->objects[2]->name.text(), "pod:back");
    EXPECT_EQ(s->objects[2]->mesh, 1);
    EXPECT_EQ(s->objects[2]->layer, 1);
    // A null object has no mesh (-1), and its name is the rest of the line with the inner space
    // kept.
    EXPECT_EQ(s->objects[3]->mesh, -1);
    EXPECT_STREQ(s->objects[3]->name.text(), "Target Null");
    EXPECT_EQ(s->objects[3]->number, 0x10000003u);

    // A "// " line is stored on the current item with the prefix removed.
    ASSERT_EQ(ship.comments.count(), 1);
    EXPECT_STREQ(ship.comments[0].text(), "first comment");
    // Key tokens are value, time, shape, then f1 to f5. "Key 1.5 0 0 0.1 0.2 0.3 0 0 extra" gives
    // value 1.5, shape 0 and p2 = f3 = 0.3, with the trailing token ignored. "Key 2.5 1 2 0 0 0
    // 0.7 0.8" gives shape 2 with p0 = 0.7 and p1 = 0.8. "Behaviors 2 3" sets pre 2 and post 3.
    const vexcode::Envelope& x = ship.motion.channels[0];
    ASSERT_EQ(x.keys.count(), 2);
    EXPECT_EQ(x.keys[0].value, 1.5f);
    EXPECT_EQ(x.keys[0].p2, 0.3f);  // TCB takes f1 ... f3
    EXPECT_EQ(x.keys[1].shape, 2);
    EXPECT_EQ(x.keys[1].p0, 0.7f);  // Bezier takes f4, f5
    EXPECT_EQ(x.keys[1].p1, 0.8f);
    EXPECT_EQ(x.pre, 2);
    EXPECT_EQ(x.post, 3);
    // One key: a constant.
    EXPECT_EQ(ship.motion.channels[8].keys.count(), 0);
    // Channel 8 had one key, so its value 4 is stored and its key list stays empty.
    EXPECT_EQ(ship.motion.channels[8].value, 4.0f);
    // No envelope was given for channel 7, so it keeps its default of 1.
    EXPECT_EQ(ship.motion.channels[7].value, 1.0f);
    // Angles are converted from degrees to radians: 90 * 0.017453292 = 1.5707963.
    EXPECT_FLOAT_EQ(ship.pivot_rotation[0], 1.5707963f);
    EXPECT_FLOAT_EQ(ship.pivot_rotation[2], -45 * 0.017453292f);
    EXPECT_EQ(ship.h_controller, 2);
    EXPECT_EQ(ship.dissolve.channels[0].value, 0.75f);
    EXPECT_EQ(ship.dissolve.channels[0].keys.count(), 0);
    // MorphTarget 3 is stored as 2, one less than the scene text.
    EXPECT_EQ(ship.morph_target, 2);
    EXPECT_EQ(ship.bone_falloff_type, 8);
    // All five PolygonEdgeThickness values are kept; the fifth is 5.
    EXPECT_EQ(ship.edge_thickness[4], 5.0f);

    ASSERT_EQ(s->bones.count(), 3);
    // Bone numbers keep the object index in the low digits (2 for the pod item) and a bone count
    // above it. After the null object the low digits become 3, but the count goes on, so the third
    // bone is 0x40020003.
    EXPECT_EQ(s->bones[0]->number, 0x40000002u);
    EXPECT_EQ(s->bones[1]->number, 0x40010002u);
    // A null object does not start the count again: only a loaded object layer does.
    EXPECT_EQ(s->bones[2]->number, 0x40020003u);
    EXPECT_STREQ(s->bones[0]->name.text(), "Arm");
    // Trailing spaces are trimmed from the weight map name: "arm weights  " becomes "arm weights".
    EXPECT_STREQ(s->bones[0]->weight_map.text(), "arm weights");
    EXPECT_TRUE(s->bones[0]->active);
    // The rest direction is converted to radians like the pivot rotation.
    EXPECT_FLOAT_EQ(s->bones[0]->rest_direction[1], 180 * 0.017453292f);

    ASSERT_EQ(s->lights.count(), 1);
    const importlw::LWLightItem& sun = *s->lights[0];
    EXPECT_EQ(sun.number, 0x20000000u);
    EXPECT_STREQ(sun.name.text(), "Sun");
    EXPECT_EQ(sun.color.channels[1].value, 0.25f);
    // The cone angle is also converted: 30 degrees becomes 30 * 0.017453292 radians.
    EXPECT_FLOAT_EQ(sun.cone_angle.channels[0].value, 30 * 0.017453292f);
    EXPECT_EQ(sun.type, 2);
    // An envelope with two keys keeps both keys rather than collapsing them to a constant.
    EXPECT_EQ(sun.intensity.channels[0].keys.count(), 2);

    ASSERT_EQ(s->cameras.count(), 1);
    EXPECT_EQ(s->cameras[0]->number, 0x30000000u);
    EXPECT_EQ(s->cameras[0]->zoom.channels[0].value, 2.5f);
    EXPECT_EQ(s->cameras[0]->frame_width, 320);
    // TargetItem is hexadecimal, and it names the null object's number.
    EXPECT_EQ(s->cameras[0]->target, 0x10000003u);

    // AmbientColor (envelope) is followed by one envelope per channel, so channel 2 takes the
    // third envelope's single key, 0.3.
    EXPECT_EQ(s->ambient_color.channels[2].value, 0.3f);
    EXPECT_EQ(s->ambient_color.channels[2].keys.count(), 0);
    EXPECT_EQ(s->fog_type, 2);
    EXPECT_FALSE(s->solid_backdrop);
}

// Two Texture entries in one TextureBlock give two displacement textures. The unknown block "{
// Unknown a b }" is skipped. The Center and Rotation values fill the transform channels, the
// Rotation's three envelopes animate them, and FirstFrame after the closing brace shows parsing
// returns to the top level.
TEST(LWScene, DisplacementMaps) {
    Objects objects;
    auto s = scene(std::string(kHeader) +
                       "AddNullObject n\n"
                       "DisplacementMaps\n{ TextureBlock\n"
                       "  Texture\n"
                       "    { Procedural\n      \"Turbulence\"\n      { Opacity\n        0 0.5 0\n      }\n"
                       "      { Axis\n        1\n      }\n      { Unknown a b }\n    }\n"
                       "    { TextureMap\n      { Center\n        1 2 3 0\n      }\n"
                       "      { Rotation\n        90 0 0 1\n"
                       "        { Envelope\n 2\n Key 0 0 0 0 0 0 0 0\n Key 1 1 0 0 0 0 0 0\n Behaviors 1 1\n }\n"
                       "        { Envelope\n 1\n Key 0 0 0 0 0 0 0 0\n Behaviors 1 1\n }\n"
                       "        { Envelope\n 1\n Key 0 0 0 0 0 0 0 0\n Behaviors 1 1\n }\n"
                       "      }\n"
                       "      { Coordinates\n        1\n      }\n    }\n"
                       "    Axis 0\n    WrapOptions 2 3\n    Projection 1\n"
                       "    { TextureAmplitude\n      0.25 0\n    }\n"
                       "  }\n"
                       "  Texture\n"
                       "    { ImageMap\n    }\n"
                       "    { Image\n      { Clip\n        { Still\n          \"images/bump.png\"\n"
                       "        }\n      }\n    }\n"
                       "  }\n"
                       "}\nFirstFrame 7\n",
                   objects);
    // The first texture is procedural (kind 1); the second, an ImageMap with a Still clip, is kind
    // 0 with its image path.
    const importlw::LWObjectItem& o = *s->objects[0];
    ASSERT_EQ(o.displacements.count(), 2);
    const importlw::LWDisplacementTexture& t = *o.displacements[0];
    EXPECT_EQ(t.kind, 1);
    EXPECT_EQ(t.opacity.channels[0].value, 0.5f);
    EXPECT_EQ(t.kind_axis, 1);
    EXPECT_EQ(t.axis, 0);
    EXPECT_EQ(t.wrap_width, 2);
    EXPECT_EQ(t.wrap_height, 3);
    EXPECT_EQ(t.transform.channels[2].value, 3.0f);
    EXPECT_EQ(t.transform.channels[3].value, 90.0f);  // no degree conversion here
    EXPECT_EQ(t.transform.channels[3].keys.count(), 2);
    EXPECT_EQ(t.transform.channels[6].value, 1.0f);
    EXPECT_TRUE(t.world_coordinates);
    EXPECT_EQ(t.amplitude.channels[0].value, 0.25f);
    EXPECT_EQ(o.displacements[1]->kind, 0);
    EXPECT_STREQ(o.displacements[1]->image_file.text(), "images/bump.png");
    EXPECT_EQ(s->first_frame, 7);
}

// Each row: a scene and the message it fails with.
TEST(LWScene, Failures) {
    std::string h = kHeader;
    std::string one_key = "{ Envelope\n 1\n Key 0 0 0 0 0 0 0 0\n Behaviors 1 1\n}\n";
    // The rows cover bad headers, int32 overflow ("99999999999" and one below the minimum,
    // -2147483649), an unloadable object, bad keys and channels, unknown enum values, settings
    // given before any matching item, lines of 600 characters, and blocks cut off at end of file.
    struct Row {
        std::string text;
        std::string message;
    } rows[] = {
        {"LWSC", "File too short! This is not a valid LWSC3 file."},
        {"LWSX\n3\n", "Bad signature! This is not a valid LWSC3 file."},
        {"LWSC\n2\n", "Wrong version! This is not a valid LWSC3 file."},
        {h + "LoadObjectLayer 3 objects/pod.lwo\n", "Illegal layer number on line 4 in file!"},
        {h + "LastFrame 99999999999\n", "Number 99999999999 out of range on line 4 in file!"},
        {h + "FirstFrame -2147483649\n", "Number -2147483649 out of range on line 4 in file!"},
        {h + "LoadObjectLayer 1 objects/none.lwo\n",
         "Error importing mesh: LWO2-Parser (objects/none.lwo): Unable to load file!"},
        {h + "AddNullObject a\nParentItem 10\n", "Illegal item number on line 5 in file!"},
        {h + "AddNullObject a\nObjectDissolve (envelope)\n{ Envelope\n 0\n Behaviors 1 1\n}\n",
         "Illegal number of keys on line 7 in file!"},
        {h + "AddNullObject a\nObjectMotion\nNumChannels 1\nChannel 9\n" + one_key,
         "Illegal Channel value on line 7 in file!"},
        {h + "AddNullObject a\nObjectMotion\nNumChannels 1\nChannel 0\n{ Envelope\n 1\n Key 0 0 0 0 0 0 0 0\n}\n",
         "Expected 'Behaviors' but found '}' on line 11 in file!"},
        {h + "FogType 4\n", "Unknown FogType on line 4 in file."},
        {h + "AddNullObject a\nBoneFalloffType 0\n", "Unknown BoneFalloffType on line 5 in file."},
        {h + "AddLight\nLightFalloffType 4\n", "Unknown LightFalloffType on line 5 in file."},
        {h + "AddLight\nLightType 5\n", "Unknown LightType on line 5 in file."},
        {h + "AddCamera\nPController 4\n", "Unknown Controller on line 5 in file."},
        {h + "BoneName Arm\n", "Request for non-existing bone on line 4 in file!"},
        {h + "// early\n", "Request for non-existing item on line 4 in file!"},
        {h + "LightColor 1 1 1\n", "Request for non-existing light on line 4 in file!"},
        {h + "ZoomFactor 2\n", "Request for non-existing camera on line 4 in file!"},
        {h + "MorphAmount 2\n", "Request for non-existing object on line 4 in file!"},
        {h + std::string(600, 'x') + "\n", "Line 4 too long in file. Buffer overflow!"},
        {h + "AddNullObject " + std::string(600, 'x') + "\n", "Line 4 too long in file. Buffer overflow!"},
        {h + "AddNullObject a\nDisplacementMaps\n{ Other\n { nested\n", "Unexpected end of file!"},
        {h + "AddNullObject a\nDisplacementMaps\n{ TextureBlock\n Texture\n { TextureMap\n", "Unexpected end of file!"},
    };
    // Every message starts with the parser name and the scene name. A 600-character line fails
    // while 511 characters pass, so the line limit lies between them.
    for (const Row& r : rows) EXPECT_EQ(failure(r.text), "LWSC3-Parser (t.lws): " + r.message) << r.text;
    // A long token that fits is fine.
    EXPECT_EQ(failure(h + std::string(511, 'x') + "\n"), "");
}

TEST(LWScene, TraceFilesStayInTheirFolder) {
    testing_helpers::TempDir dir;
    Objects objects;
    objects.add("../../up.lwo", layered_object({{0, "a"}}));
    std::string folder = dir.file("traces");
    // The trace folder must exist beforehand; the scene reader does not create it.
    ASSERT_EQ(std::system(("mkdir " + folder).c_str()), 0);
    auto s = scene(std::string(kHeader) + "LoadObjectLayer 1 objects/ship.lwo\nLoadObjectLayer 1 ../../up.lwo\n",
                   objects, folder.c_str());
    std::string ship = testing_helpers::read_file(folder + "/ship.txt");
    // The trace starts with the FORM line, and chunks inside it are indented by two spaces.
    EXPECT_EQ(ship.rfind("FORM length=", 0), 0u) << ship;
    EXPECT_NE(ship.find("  LAYR length="), std::string::npos);
    EXPECT_NE(testing_helpers::read_file(folder + "/up.txt"), "");

    // A trace that cannot be saved ends the load.
    try {
        // The folder "missing" is never created, so saving ship.txt fails, and the message quotes
        // the full path.
        Objects more;
        scene(std::string(kHeader) + "LoadObjectLayer 1 objects/ship.lwo\n", more, dir.file("missing").c_str());
        FAIL();
    } catch (const importlw::ParseException& e) {
        EXPECT_EQ(std::string(e.message()),
                  "LWSC3-Parser (t.lws): Unable to save trace file \"" + dir.file("missing") + "/ship.txt\"");
    }
}

// The two-argument constructor reads the scene itself through the file source; a name not in the
// cache fails with the same prefix as other errors.
TEST(LWScene, ReadsThroughTheFileSource) {
    Objects objects;
    std::string text = std::string(kHeader) + "LoadObjectLayer 1 objects/ship.lwo\n";
    objects.add("scene.lws", text);
    LWScene s("scene.lws", objects);
    EXPECT_EQ(s.objects.count(), 1);
    try {
        LWScene missing("none.lws", objects);
        FAIL();
    } catch (const importlw::ParseException& e) {
        EXPECT_STREQ(e.message(), "LWSC3-Parser (none.lws): Unable to load file!");
    }
}

// Every prefix of a scene either reads (a cut between lines) or fails with the
// parser's message.
TEST(LWScene, TruncatedAnywhere) {
    // The full text is parsed once first to show it is valid. Every shorter prefix, from the empty
    // string up, must then parse or throw a ParseException with the parser's prefix; any other
    // exception or a crash fails the test.
    std::string text = std::string(kHeader) +
                       "LoadObjectLayer 2 objects/pod.lwo\nObjectMotion\nNumChannels 1\nChannel 3\n"
                       "{ Envelope\n  2\n  Key 1 0 0 0 0 0 0 0\n  Key 2 1 0 0 0 0 0 0\n  Behaviors 1 1\n}\n"
                       "ParentItem 10000000\nAddLight\nLightColor 1 1 1\n"
                       "DisplacementMaps\n{ TextureBlock\n Texture\n { Image\n { Clip\n { Still\n x.png\n }\n }\n }\n }\n}\n";
    Objects objects;
    scene(text, objects);
    for (size_t n = 0; n < text.size(); ++n) {
        try {
            scene(text.substr(0, n), objects);
        } catch (const importlw::ParseException& e) {
            EXPECT_EQ(std::string(e.message()).rfind("LWSC3-Parser (t.lws): ", 0), 0u) << n;
        }
    }
}
