#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <map>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "ToolRun.h"
#include "demosystem/ChunkWriterC.h"
#include "demosystem/ClassFactoryC.h"
#include "demosystem/DemoInterfaceC.h"
#include "demosystem/DeviceIfaceC.h"
#include "demosystem/DeviceSetC.h"
#include "demosystem/FileRefC.h"
#include "demosystem/FileRefListC.h"
#include "document/DocumentLoaderC.h"
#include "document/DocumentSaverC.h"
#include "effects/GlowEffectC.h"
#include "effects/InfoEffectC.h"
#include "effects/ZoomEffectC.h"
#include "effects/ZoomImagesC.h"
#include "gldevice/GLDeviceC.h"
#include "helpers/TempDir.h"
#include "image/Bitmap.h"
#include "image/BitmapCodec.h"
#include "image/GrayRamImageC.h"
#include "image/ImageImportC.h"
#include "player/PngWriter.h"
#include "image/PendingAlphaMap.h"
#include "image/PictureEncoders.h"
#include "image/RgbaImageC.h"
#include "model/AnimCurveC.h"
#include "model/ColorParamC.h"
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
#include "model/SceneToImageC.h"
#include "model/SharedBufferC.h"
#include "model/TimeSpanC.h"
#include "model/ValueKeyC.h"
#include "model/Vector2ParamC.h"
#include "player/BuiltinClasses.h"
#include "support/MemoryOutputStream.h"

using testing_helpers::TempDir;
using json = nlohmann::ordered_json;
namespace fs = std::filesystem;

namespace {

// Class ident of the example plugin's box effect. The fixtures create it through the factory, so
// the example plugin must be loaded before any fixture runs; if the factory returns null,
// add_effect's check fails.
const ClassIdentC kBox(0xB0C5E11E, 0x2A7D4F03);

// Folder of the example plugin under the directory the build passes in as VK_PLUGIN_DIR. The
// in-process factory and every tool run load plugins from this same folder, so both sides know the
// same classes.
std::string example_plugins() { return std::string(VK_PLUGIN_DIR) + "/example"; }

// Creates any missing parent folders first, so fixtures can write into pics/ or seq/ without
// preparing them. An existing file at path is truncated, not appended to.
void write_bytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// An 8 x 8 picture of one colour, written through the codec of the name's extension.
std::vector<uint8_t> flat_picture(const std::string& name, int format, std::array<uint8_t, 3> rgb) {
    // The pixels are filled as RGB24, three bytes each: 64 pixels times 3 bytes covers the whole 8
    // x 8 picture. Converting to the requested format afterwards lets this one fill loop serve
    // every format.
    vexcode::Bitmap b;
    b.create(8, 8, vexcode::RGB24, 1);
    for (int i = 0; i < 64; ++i) std::memcpy(b.pixels() + 3 * i, rgb.data(), 3);
    b.convert(format, 1);
    vexcode::MemoryOutputStream out;
    // The codec is chosen from the file name's extension, so "red.tga" and "blue.pcx" come out in
    // different file formats. A failed write is reported, but the test goes on with whatever bytes
    // the stream holds.
    EXPECT_TRUE(vexcode::codecForId(vexcode::codecIdForFileName(name.c_str()))->write(b, out));
    return std::vector<uint8_t>(out.data(), out.data() + out.length());
}

// Fetches parameter index of group group and casts it with static_cast only. Nothing here checks
// that the parameter really is a P, so callers must know the class's group and parameter layout.
template <typename P>
P* param(DemoEffectC* effect, int group, int index) {
    return static_cast<P*>(effect->group_at(group)->param_at(index));
}

// Adds a named layer whose segment starts at offset and has keys at offset + on and offset + off.
// For example, add_layer(scene, "pictures", 100, 0, 4000) gives keys at 100 and 4100.
DemoLayerC* add_layer(DemoSceneC& scene, const char* name, int32_t offset, int32_t on, int32_t off) {
    auto* layer = new DemoLayerC();
    layer->set_name(name);
    layer->get_time_span()->set_offset(offset);
    layer->get_time_span()->add_key(offset + on);
    layer->get_time_span()->add_key(offset + off);
    scene.add_layer(layer);
    return layer;
}

// Creates an effect of class ident through the factory, names it, gives it keys at on and off with
// no offset added (unlike add_layer), and appends it to the layer. On a null result the check
// fails and null is returned, so callers can stop with ASSERT_NE.
DemoEffectC* add_effect(ClassFactoryC& factory, DemoLayerC* layer, const ClassIdentC& ident, const char* name,
                        int32_t on, int32_t off) {
    auto* effect = static_cast<DemoEffectC*>(static_cast<EditableObjC*>(factory.create(ident)));
    EXPECT_NE(effect, nullptr);
    if (!effect) return nullptr;
    effect->set_name(name);
    effect->get_time_span()->add_key(on);
    effect->get_time_span()->add_key(off);
    layer->add_effect(effect);
    return effect;
}

// What a fixture fills: the roots of a document, the folder its importers read, and
// the factory with the built-in classes, the example plugin and the scene classes.
struct Parts {
    // Held by reference and not owned. The tests declare the factory before Parts in the same
    // block, so the factory outlives it.
    ClassFactoryC& factory;
    DemoSceneC scene;
    FileRefListC files;
    std::string music;
    // Built with only the file list and the factory, its first two pointers null. Items load their
    // files through it. files is declared before importer, so the list exists when its address is
    // taken here.
    DemoInterfaceC importer;
    std::string source;  // where the fixture's picture files are
    explicit Parts(ClassFactoryC& f, const std::string& folder)
        : factory(f), importer(nullptr, nullptr, &files, &f), source(folder) {
        // Relative names given to load_file, such as "pics/red.tga", are looked up under this
        // folder.
        importer.set_document_folder(folder.c_str());
    }
};

// Pictures of the three image importers, in a folder entry, used by a zoom effect's
// file parameter; animated parameters with every kind of key setting.
void images_fixture(Parts& d) {
    // Four flat 8 x 8 pictures are written. Two go under pics/ for the image and gray importers,
    // and two go at the top for the RGBA item and its alpha map.
    write_bytes(d.source + "/pics/red.tga", flat_picture("red.tga", vexcode::RGB24, {255, 0, 0}));
    write_bytes(d.source + "/pics/blue.pcx", flat_picture("blue.pcx", vexcode::RGB24, {0, 0, 255}));
    write_bytes(d.source + "/rgba.tga", flat_picture("rgba.tga", vexcode::RGB24, {0, 255, 0}));
    write_bytes(d.source + "/rgba_alpha.tga", flat_picture("rgba_alpha.tga", vexcode::RGB24, {128, 128, 128}));
    FileRefC* folder = d.files.add_folder("pictures", 0);
    (void)folder;
    auto* red = new ImageImportC();
    ASSERT_TRUE(red->load_file("pics/red.tga", &d.importer));
    FileRefC* red_handle = d.files.add_file(red, 0);
    // Only the red and gray items are put under parent entry 0. The RGBA item stays at the top
    // level of the list.
    red_handle->set_parent(0);
    auto* gray = new GrayRamImageC();
    ASSERT_TRUE(gray->load_file("pics/blue.pcx", &d.importer));
    d.files.add_file(gray, 0)->set_parent(0);
    // The pending alpha map name is set just before the RGBA item is created and loaded, so it is
    // in place for that load.
    vexcode::set_pending_alpha_map("rgba_alpha.tga");
    auto* rgba = new RgbaImageC();
    ASSERT_TRUE(rgba->load_file("rgba.tga", &d.importer));
    d.files.add_file(rgba, 0);

    // Size, length, background and a marker at 2048 with value 3 give the scene non-default
    // settings that the description has to carry.
    d.scene.set_size(320, 200);
    d.scene.set_length(8192);
    d.scene.set_background(RgbaC{0.1f, 0.2f, 0.3f, 1.0f});
    d.scene.add_marker(2048, "drop", 3);
    // Only the name is stored, and the music file itself is never written. save passes this name
    // to the saver.
    d.music = "music/song.ogg";
    // The layer's keys fall at 100 and 4100, because add_layer adds the offset. The effects' keys
    // 0 and 4000 are given without it.
    DemoLayerC* layer = add_layer(d.scene, "pictures", 100, 0, 4000);
    DemoEffectC* box = add_effect(d.factory, layer, kBox, "picture box", 0, 4000);
    ASSERT_NE(box, nullptr);
    // Parameter 4 of group 1 of the box is a file parameter, set to the red image's handle at time
    // 0. The assert checks that this also became its static file.
    param<FileParamC>(box, 1, 4)->set_file(0, red_handle);
    ASSERT_EQ(param<FileParamC>(box, 1, 4)->static_file(), red_handle);
    // Group 0, parameter 0 is made animated and gets keys at 0, 1000 and 2000. Their fractional
    // and negative components carry floats through the description.
    auto* position = param<Vector2ParamC>(box, 0, 0);
    position->add_flags(ParameterC::kAnimated);
    position->set_value(0, Vec2C{10, 20});
    position->set_value(1000, Vec2C{300, 20.5f});
    position->set_value(2000, Vec2C{0.1f, -7});
    // The middle key, index 1 at time 1000, gets every key setting: tension, continuity, bias,
    // ease-in and the linear flag. Each one is therefore written and read back.
    auto* key = static_cast<ValueKeyC*>(position->get_controller()->key_at(1));
    key->set_tension(0.5f);
    key->set_continuity(-0.25f);
    key->set_bias(0.125f);
    key->set_ease_in(0.3f);
    key->set_flags(AnimKeyC::kLinear);
    // The after mode sets the curve's behaviour past its last key. prepare is called as the last
    // step, once all keys and settings are in place.
    position->get_controller()->set_after_mode(AnimCurveC::kRepeatSmooth);
    position->get_controller()->prepare();
    // Glow runs from 500 to 1500, a narrower span than the layer's.
    DemoEffectC* glow = add_effect(d.factory, layer, GlowEffectC::class_id(), "glow", 500, 1500);
    ASSERT_NE(glow, nullptr);
    DemoEffectC* info = add_effect(d.factory, layer, InfoEffectC::class_id(), "info", 0, 8192);
    ASSERT_NE(info, nullptr);
    // Raw flags are set on the info effect, so that non-default effect flags also go through the
    // round trip.
    info->set_flags(0x25);
}

// A numbered JPEG sequence shown by the zoom effect.
void zoom_fixture(Parts& d) {
    // Three 16 x 16 JPEG frames, frame1 to frame3 under seq/. Each is a flat grey of 40 * i,
    // giving 40, 80 and 120.
    for (int i = 1; i <= 3; ++i) {
        std::vector<uint8_t> rgb(16 * 16 * 3, uint8_t(40 * i));
        const auto jpeg = pictures::encodeJpeg(16, 16, 3, rgb);
        write_bytes(d.source + "/seq/frame" + std::to_string(i) + ".jpg", jpeg);
    }
    auto* item = new ZoomImagesC();
    // Only the first frame is named. The later test that adds a fourth frame relies on the zoom
    // item's import taking in the numbered files that follow it.
    ASSERT_TRUE(item->load_file("seq/frame1.jpg", &d.importer));
    FileRefC* handle = d.files.add_file(item, 0);
    DemoLayerC* layer = add_layer(d.scene, "zoom", 0, 0, 100);
    DemoEffectC* zoom = add_effect(d.factory, layer, ZoomEffectC::class_id(), "zoom", 0, 100);
    ASSERT_NE(zoom, nullptr);
    // The handle becomes the effect's default file for slot 0, rather than a key on a file
    // parameter.
    zoom->set_default_file(0, handle);
    // Group 1 parameter 0 is animated from 0.0 at time 10 to 1.99999 at time 50. A value just
    // under 2 has to survive the text form unchanged for the bytes to match.
    auto* value = param<FloatParamC>(zoom, 1, 0);
    value->add_flags(ParameterC::kAnimated);
    value->set_value(10, 0.0f);
    value->set_value(50, 1.99999f);
}

// Nested scenes: a "Scene" item with the example plugin's Box effect, drawn by a
// "Scene Effect" whose file is animated, and rendered into a shared buffer.
void nested_fixture(Parts& d) {
    // The inner scene item is created empty through the importer and then filled: 200 x 100, 4096
    // ticks, and one layer with a box effect over its whole length.
    auto* inner = new SceneItemC();
    ASSERT_TRUE(inner->create_empty(&d.importer));
    inner->set_name("inner scene");
    DemoSceneC* s = inner->get_scene();
    s->set_size(200, 100);
    s->set_length(4096);
    DemoLayerC* inner_layer = add_layer(*s, "boxes", 0, 0, 4096);
    DemoEffectC* box = add_effect(d.factory, inner_layer, kBox, "box", 0, 4096);
    ASSERT_NE(box, nullptr);
    // The box's colour (group 1, index 1) and an int (group 1, index 3) get values at time 0.
    param<ColorParamC>(box, 1, 1)->set_value(0, RgbaC{1, 0.5f, 0.25f, 1});
    param<IntParamC>(box, 1, 3)->set_value(0, 1);
    // The inner scene's handle is used twice: by the scene-to-image item and by the scene effect's
    // file parameter below.
    FileRefC* scene_handle = d.files.add_file(inner, 0);
    auto* buffer = new SharedBufferC();
    ASSERT_TRUE(buffer->create_empty(&d.importer));
    buffer->set_size(256, 128);
    FileRefC* buffer_handle = d.files.add_file(buffer, 0);
    auto* image = new SceneToImageC();
    ASSERT_TRUE(image->create_empty(&d.importer));
    image->set_name("rendered");
    // The scene-to-image item refers to the other two items by handles that add_file returned.
    // Both must therefore be in the list before it.
    image->set_scene(scene_handle);
    image->set_shared_buffer(buffer_handle);
    d.files.add_file(image, 0);

    // The outer layer runs to 20480 ticks, five times the inner scene's 4096.
    DemoLayerC* layer = add_layer(d.scene, "outer", 0, 0, 20480);
    DemoEffectC* effect = add_effect(d.factory, layer, SceneEffectC::class_id(), "nested", 0, 20480);
    ASSERT_NE(effect, nullptr);
    // Group 1 parameter 0 of the scene effect is its file parameter. Once animated, it gets two
    // keys on the same scene at 0 and 4096: the first with a time offset of 100, the second with a
    // time scale of 0.5.
    auto* file = param<FileParamC>(effect, 1, 0);
    file->add_flags(ParameterC::kAnimated);
    file->set_file(0, scene_handle);
    file->set_time_offset(0, 100);
    file->set_file(4096, scene_handle);
    file->set_time_scale(4096, 0.5f);
    // A second box from 0 to 1000 gives the outer layer more than one effect.
    DemoEffectC* second = add_effect(d.factory, layer, kBox, "second box", 0, 1000);
    ASSERT_NE(second, nullptr);
}

// What the description's keys cannot say and what must never become a path: a name
// that is not UTF-8, a static value beyond its clamped range, a float that is not a
// number, and a picture named with a way out of the folder.
void odd_fixture(Parts& d) {
    // The picture loads from a plain name. Only afterwards is the item renamed to one that climbs
    // two folders up, and the round-trip test checks that this name is never used as a write path.
    write_bytes(d.source + "/evil.tga", flat_picture("evil.tga", vexcode::RGB24, {1, 2, 3}));
    auto* item = new ImageImportC();
    ASSERT_TRUE(item->load_file("evil.tga", &d.importer));
    item->set_name("../../outside.tga");
    d.files.add_file(item, 0);
    d.scene.set_name("caf\xe9");
    DemoLayerC* layer = add_layer(d.scene, "odd", 0, 0, 100);
    DemoEffectC* box = add_effect(d.factory, layer, kBox, "box", 0, 100);
    ASSERT_NE(box, nullptr);
    // A range set after the value leaves the value outside it, as a foreign editor may.
    auto* shade = param<IntParamC>(box, 1, 3);
    shade->set_value(0, 7);
    shade->set_range(0, 1);
    // std::nanf gives a quiet NaN, set as the static value of the float at group 1, index 2.
    param<FloatParamC>(box, 1, 2)->set_value(0, std::nanf(""));
}

// Saves the parts as a whole document in memory, using one OpenGL device made through the factory
// and a chunk writer opened on the document signature. A non-zero saver result is reported, but
// the bytes are still returned. The writer is closed before its memory is taken.
std::vector<uint8_t> save(Parts& d) {
    DeviceSetC devices;
    devices.add_device(static_cast<DeviceIfaceC*>(d.factory.create(GLDeviceC::class_id())));
    ChunkWriterC writer;
    writer.open_memory(kDocumentSignature, kDocumentSignatureLength);
    DocumentSaverC::Source source{&d.files, &d.scene, &devices, d.music};
    EXPECT_EQ(DocumentSaverC::save(writer, source), 0);
    writer.close();
    return writer.memory();
}

// Points each tool run at the example plugins. The folder is quoted for the shell, since the build
// path may hold spaces.
std::string plugins_option() { return " --plugins " + shell_quoted(example_plugins()); }

// One row of the round-trip table: the test name, the fixture that fills the document, and whether
// the tool's error output must mention an item kept as its chunks.
struct RoundTrip {
    const char* name;
    std::function<void(Parts&)> fill;
    bool kept_as_chunks;  // whether decompile must fall back to chunks somewhere
};

class DescriptionRoundTrip : public testing::TestWithParam<RoundTrip> {};

// decompile, then build: the same bytes, with the pictures written out beside the
// description and none of the source files needed any more.
TEST_P(DescriptionRoundTrip, BuildOfTheDecompiledDocumentGivesTheSameBytes) {
    TempDir dir;
    std::vector<uint8_t> original;
    {
        // The factory and parts live in their own block, so the in-process document is gone before
        // the tool runs. Only the saved bytes leave the block.
        ClassFactoryC factory;
        player::register_builtin_classes(factory);
        factory.load_plugins(example_plugins().c_str());
        register_scene_classes(factory);
        Parts parts(factory, dir.file("source"));
        fs::create_directories(parts.source);
        GetParam().fill(parts);
        // A failing ASSERT inside the fixture only returns from the fixture function. The test
        // checks for it here and stops before saving a half-filled document.
        if (HasFatalFailure()) return;
        original = save(parts);
    }
    // The source pictures are removed before the tool runs. The description's folder must then
    // hold every picture itself, and the build cannot fall back on the originals.
    fs::remove_all(dir.file("source"));
    write_bytes(dir.file("in.dmo"), original);

    ToolRun back = velkaram(dir, "decompile " + shell_quoted(dir.file("in.dmo")) + " -o " +
                                     shell_quoted(dir.file("out/demo.json")) + plugins_option());
    ASSERT_EQ(back.exit_code, 0) << back.err;
    // The chunks message must appear exactly when the row says so; only the odd row expects it.
    EXPECT_EQ(back.err.find("kept as its chunks") != std::string::npos, GetParam().kept_as_chunks) << back.err;
    const json description = json::parse(testing_helpers::read_file(dir.file("out/demo.json")));
    // Version 1 is the only one this build reads, as the version error case states.
    EXPECT_EQ(description["format_version"], 1);

    ToolRun build = velkaram(dir, "build " + shell_quoted(dir.file("out/demo.json")) + " -o " +
                                      shell_quoted(dir.file("rebuilt.dmo")) + plugins_option());
    ASSERT_EQ(build.exit_code, 0) << build.err;
    const std::string rebuilt = testing_helpers::read_file(dir.file("rebuilt.dmo"));
    // Comparing whole strings checks byte-for-byte equality. On a mismatch only the two sizes are
    // printed, not the bytes.
    EXPECT_TRUE(rebuilt == std::string(original.begin(), original.end()))
        << "rebuilt " << rebuilt.size() << " bytes, original " << original.size();
    // Nothing was written outside the output folder.
    EXPECT_FALSE(fs::exists(dir.file("outside.tga")));
    // Taken one level up from out/, "../../outside.tga" would land in the temp folder; taken two
    // levels up, in its parent. Both places are checked.
    EXPECT_FALSE(fs::exists(fs::path(dir.path()).parent_path() / "outside.tga"));
}

// Each row is named by its name field, which gtest appends to the test name. Names must be unique
// and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Fixtures, DescriptionRoundTrip,
                         testing::Values(RoundTrip{"images", images_fixture, false},
                                         RoundTrip{"zoom", zoom_fixture, false},
                                         RoundTrip{"nested", nested_fixture, false},
                                         RoundTrip{"odd", odd_fixture, true}),
                         [](const testing::TestParamInfo<RoundTrip>& info) { return std::string(info.param.name); });

// A description written by hand: every construct once; the built document loads and
// holds what was described.
const char kHandWritten[] = R"({
  "format_version": 1,
  "files": [
    {"folder": true, "name": "pictures"},
    {"parent": 0, "item": {"class_name": "Image", "file": "red.tga"}},
    {"item": {"class_name": "Scene", "name": "inner",
              "scene": {"width": 100, "height": 50, "layers": [
                {"name": "l", "segment": {"keys": [0, 2048]},
                 "effects": [{"class_name": "Box effect", "segment": {"keys": [0, 2048]}}]}]}}},
    {"item": {"class_name": "Shared Buffer", "width": 64, "height": 64}},
    {"item": {"class_name": "Scene to Image", "scene_file": 2, "buffer_file": 3}}
  ],
  "scene": {
    "length": 4096,
    "markers": [{"time": 0, "name": "start"}, {"time": 2048, "name": "drop", "value": 1}],
    "layers": [{
      "name": "main",
      "segment": {"offset": 0, "keys": [0, 4096]},
      "effects": [
        {"class_name": "Image-zoom effect", "name": "zoom", "segment": {"keys": [0, 4096]},
         "groups": [{"name": "Attributes", "params": [{"name": "Zoom", "static_value": 0.5}]}]},
        {"class_name": "Scene Effect", "segment": {"keys": [0, 4096]},
         "groups": [{"name": "Transform", "params": [
            {"name": "Position", "controller": {"after_mode": "repeat", "keys": [
               {"time": 0, "value": [0, 0]},
               {"time": 1024, "value": [100, 50], "flags": ["linear"], "tension": 0.5}]}}]},
           {"name": "Attributes", "params": [{"name": "Scene", "static_value": {"file": 2, "time_offset": 10}}]}]},
        {"class_name": "Info-effect", "segment": {"keys": [0, 4096]}}
      ]}]
  },
  "music": "song.ogg",
  "devices": [{"class_name": "OpenGL Device Driver"}]
}
)";

TEST(DescriptionBuild, AHandWrittenDescriptionBuildsWhatItSays) {
    TempDir dir;
    // Only red.tga is given beside the description. The scene, buffer and scene-to-image items are
    // described inline and need no files, and song.ogg is at first missing on purpose.
    write_bytes(dir.file("red.tga"), flat_picture("red.tga", vexcode::RGB24, {255, 0, 0}));
    dir.write("demo.json", kHandWritten);
    ToolRun build = velkaram(dir, "build " + shell_quoted(dir.file("demo.json")) + " -o " +
                                      shell_quoted(dir.file("demo.dmo")) + plugins_option());
    ASSERT_EQ(build.exit_code, 0) << build.err;
    // The music is not there: worth a warning, not a failure.
    EXPECT_NE(build.err.find("velkaram build: warning: the music file \"song.ogg\" that the description names is "
                             "not there (looked for \"" + dir.file("song.ogg") + "\""),
              std::string::npos)
        << build.err;
    // Once the music file exists, a second build of the same description prints no warning at all.
    // This also shows that nothing else in the description warns.
    dir.write("song.ogg", "music");
    ToolRun again = velkaram(dir, "build " + shell_quoted(dir.file("demo.json")) + " -o " +
                                      shell_quoted(dir.file("again.dmo")) + plugins_option());
    ASSERT_EQ(again.exit_code, 0) << again.err;
    EXPECT_EQ(again.err.find("warning"), std::string::npos) << again.err;
    // inspect reads the first build, the one made with the warning, so the music name is stored
    // even when its file was missing.
    ToolRun inspect = velkaram(dir, "inspect --json " + shell_quoted(dir.file("demo.dmo")) + plugins_option());
    ASSERT_EQ(inspect.exit_code, 0) << inspect.err;
    const json report = json::parse(inspect.out);
    EXPECT_EQ(report["music"], "song.ogg");
    // Five entries, as described: folder, image, scene, buffer and scene-to-image.
    EXPECT_EQ(report["files"].size(), 5u);
    EXPECT_EQ(report["files"][1]["parent"], 0);
    // The image item's name comes from its file, since the description gives only "file".
    EXPECT_EQ(report["files"][1]["item"]["name"], "red.tga");
    EXPECT_EQ(report["files"][2]["item"]["scene"]["layers"][0]["effects"][0]["class_name"], "Box effect");
    const json& effects = report["scene"]["layers"][0]["effects"];
    ASSERT_EQ(effects.size(), 3u);
    // A class is found by the name inspect shows too, which its objects answer.
    EXPECT_EQ(effects[2]["class_name"], "Info-effect");
    EXPECT_EQ(effects[0]["name"], "zoom");
    // The description named only the Attributes group of the zoom effect. inspect lists every
    // group of the class, so that group shows up at index 1.
    EXPECT_EQ(effects[0]["groups"][1]["params"][0]["static_value"], 0.5);
    const json& position = effects[1]["groups"][0]["params"][0];
    // Giving a controller made the parameter animated, although the description never says
    // "animated".
    EXPECT_TRUE(position["animated"]);
    // Words in the description become numbers in the report: after_mode "repeat" is 2, and the
    // "linear" flag is 2.
    EXPECT_EQ(position["controller"]["after_mode"], 2);
    EXPECT_EQ(position["controller"]["keys"][1]["flags"], 2);
    EXPECT_EQ(position["controller"]["keys"][1]["tension"], 0.5);
    // The scene parameter's static value keeps its time offset of 10 next to file 2.
    EXPECT_EQ(effects[1]["groups"][1]["params"][0]["static_value"]["time_offset"], 10);
    EXPECT_EQ(report["scene"]["markers"][1]["value"], 1);
}

// One refused description: its test name, its text, and the expected message. Before comparing, an
// "@" in the message is replaced by the temp folder.
struct BadCase {
    const char* name;
    const char* text;
    const char* message;  // after "FILE:"
};

// Runs the refusal test once for each BadCase row of the Table instantiation below.
class DescriptionErrors : public testing::TestWithParam<BadCase> {};

// No output is written over an input: the document over its description, the
// description (or a file an item carries) over the document, and an edited
// description is replaced only with --force, like the files beside it.
TEST(DescriptionCommands, OutputsNeverOverwriteTheirInputs) {
    TempDir dir;
    std::vector<uint8_t> original;
    {
        ClassFactoryC factory;
        player::register_builtin_classes(factory);
        factory.load_plugins(example_plugins().c_str());
        register_scene_classes(factory);
        Parts parts(factory, dir.file("source"));
        fs::create_directories(parts.source);
        images_fixture(parts);
        original = save(parts);
    }
    const std::string doc = dir.file("d.dmo");
    write_bytes(doc, original);
    const std::string original_text(original.begin(), original.end());
    auto decompile = [&](const std::string& in, const std::string& out, const char* more = "") {
        return velkaram(dir, "decompile " + shell_quoted(in) + " -o " + shell_quoted(out) + plugins_option() + more);
    };

    // An output equal to the input is refused with exit code 1 before anything is written.
    ToolRun r = decompile(doc, doc);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.err.find("is the document itself"), std::string::npos) << r.err;
    // The same file spelled with "./" is still caught, even with --force, so comparing the two
    // names as plain text would not be enough.
    r = decompile(doc, dir.file("./d.dmo"), " --force");
    EXPECT_EQ(r.exit_code, 1) << "another spelling of the same file";
    EXPECT_EQ(testing_helpers::read_file(doc), original_text);

    // A minimal description holding only the version, given to build as both input and output.
    const std::string description = dir.write("x.json", "{\"format_version\": 1}\n");
    r = velkaram(dir, "build " + shell_quoted(description) + " -o " + shell_quoted(description) + plugins_option());
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.err.find("is the description itself"), std::string::npos) << r.err;
    EXPECT_EQ(testing_helpers::read_file(description), "{\"format_version\": 1}\n");

    const std::string out = dir.file("out/d.json");
    // The first run goes into an out/ folder that does not yet exist, so the tool has to make it.
    ASSERT_EQ(decompile(doc, out).exit_code, 0);
    const std::string written = testing_helpers::read_file(out);
    // Writing identical content over an existing description succeeds without --force.
    EXPECT_EQ(decompile(doc, out).exit_code, 0) << "the same description again is no change";
    // A single extra newline counts as an edit. The next run is refused, the edited text stays,
    // and only --force puts the tool's text back.
    dir.write("out/d.json", written + "\n");
    r = decompile(doc, out);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.err.find("out/d.json\" exists with other content (--force overwrites it)"), std::string::npos) << r.err;
    EXPECT_EQ(testing_helpers::read_file(out), written + "\n");
    EXPECT_EQ(decompile(doc, out, " --force").exit_code, 0);
    EXPECT_EQ(testing_helpers::read_file(out), written);

    // A document named like a file that one of its items carries.
    const std::string named_like_item = dir.file("rgba.tga");
    // The document's bytes are stored as rgba.tga, the name of the picture that the images
    // fixture's RGBA item carries. That is the same folder the description would write the picture
    // into.
    write_bytes(named_like_item, original);
    // Even --force does not allow writing over the document being read, and the refusal comes
    // before any description is written.
    r = decompile(named_like_item, dir.file("desc.json"), " --force");
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.err.find("is the document being decompiled; refused"), std::string::npos) << r.err;
    EXPECT_EQ(testing_helpers::read_file(named_like_item), original_text);
    EXPECT_FALSE(fs::exists(dir.file("desc.json")));
}

// Decompiling into the folder that holds the document's own pictures: a picture that
// is already there with the same bytes is used, not made, and when the round trip of
// the item fails (here a fourth picture of the sequence, the user's, joins the
// import), it is not removed. Only what the run made is removed.
TEST(DescriptionCommand, DecompileRemovesOnlyWhatItMade) {
    TempDir dir;
    std::vector<uint8_t> original;
    {
        ClassFactoryC factory;
        player::register_builtin_classes(factory);
        factory.load_plugins(example_plugins().c_str());
        register_scene_classes(factory);
        // Here the document folder is the temp folder itself, so the sequence pictures lie exactly
        // where the description will want them.
        Parts parts(factory, dir.path());
        zoom_fixture(parts);
        if (HasFatalFailure()) return;
        original = save(parts);
    }
    std::vector<uint8_t> rgb(16 * 16 * 3, 200);
    // frame4 is not part of the saved document. It is why the item cannot round-trip and the
    // chunks message is expected below.
    write_bytes(dir.file("seq/frame4.jpg"), pictures::encodeJpeg(16, 16, 3, rgb));
    // All four frames' contents are recorded before the run, to show afterwards that none was
    // removed or rewritten.
    std::map<std::string, std::string> before;
    for (const char* name : {"seq/frame1.jpg", "seq/frame2.jpg", "seq/frame3.jpg", "seq/frame4.jpg"})
        before[name] = testing_helpers::read_file(dir.file(name));
    write_bytes(dir.file("d.dmo"), original);
    ToolRun r = velkaram(dir, "decompile " + shell_quoted(dir.file("d.dmo")) + " -o " +
                                  shell_quoted(dir.file("d.json")) + plugins_option());
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.err.find("kept as its chunks"), std::string::npos) << r.err;
    for (const auto& [name, bytes] : before) {
        ASSERT_TRUE(fs::exists(dir.file(name))) << name << " was removed";
        EXPECT_EQ(testing_helpers::read_file(dir.file(name)), bytes) << name;
    }
}

// A wrong description is refused with where and why, and the document that was there
// stays as it was.
TEST_P(DescriptionErrors, AreRefusedWithFileLinePathAndReason) {
    TempDir dir;
    dir.write("bad.json", GetParam().text);
    // An existing output with known text, to show that a refused build leaves it as it was.
    dir.write("out.dmo", "old document");
    ToolRun build = velkaram(dir, "build " + shell_quoted(dir.file("bad.json")) + " -o " +
                                      shell_quoted(dir.file("out.dmo")) + plugins_option());
    EXPECT_EQ(build.exit_code, 1);
    std::string message = GetParam().message;
    // Only the first "@" is replaced. The missing-file case needs the absolute name of the
    // description's folder there.
    if (size_t at = message.find('@'); at != std::string::npos) message.replace(at, 1, dir.path());
    // The whole error output must be exactly one line: file name, colon, line number, colon, the
    // path inside the description, and the reason.
    EXPECT_EQ(build.err, dir.file("bad.json") + ":" + message + "\n");
    EXPECT_EQ(testing_helpers::read_file(dir.file("out.dmo")), "old document");
    // No file with ".tmp" in its name may remain in the folder, so a refused build leaves no
    // temporary output behind.
    for (const auto& entry : fs::directory_iterator(dir.path()))
        EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << entry.path();
}

INSTANTIATE_TEST_SUITE_P(
    Table, DescriptionErrors,
    testing::Values(
        BadCase{"syntax", "{\"format_version\": 1,\n \"scene\": {\n}", "3: syntax error while parsing object - "
                                                                      "unexpected end of input; expected '}'"},
        BadCase{"version", "{\"format_version\": 2}", "1: format_version: this build reads format_version 1 to 1, not 2"},
        BadCase{"unknown_class",
                "{\"format_version\": 1, \"scene\": {\"layers\": [{\"effects\": [\n  {\"class_name\": \"Glo effect\"}]}]}}",
                "2: scene.layers[0].effects[0].class_name: unknown class \"Glo effect\" (no registered class of that "
                "name; is its plugin missing?)"},
        BadCase{"unknown_group",
                "{\"format_version\": 1, \"scene\": {\"layers\": [{\"effects\": [{\"class_name\": \"Info\",\n"
                "  \"groups\": [{\"name\": \"Colours\"}]}]}]}}",
                "2: scene.layers[0].effects[0].groups[0].name: unknown group \"Colours\" (\"Info\" has "
                "\"Transform\")"},
        BadCase{"unknown_parameter",
                "{\"format_version\": 1, \"scene\": {\"layers\": [{\"effects\": [{\"class_name\": \"Box effect\",\n"
                "  \"groups\": [{\"name\": \"Transform\", \"params\": [\n    {\"name\": \"Size\"}]}]}]}]}}",
                "3: scene.layers[0].effects[0].groups[0].params[0].name: unknown parameter \"Size\" (group "
                "\"Transform\" has \"Position\", \"Scale\")"},
        BadCase{"wrong_type", "{\"format_version\": 1,\n \"scene\": {\"length\": \"long\"}}",
                "2: scene.length: expected a whole number from -2147483648 to 2147483647, found a string"},
        BadCase{"keys_out_of_order",
                "{\"format_version\": 1, \"scene\": {\"layers\": [{\"effects\": [{\"class_name\": \"Box effect\",\n"
                "  \"groups\": [{\"name\": \"Transform\", \"params\": [{\"name\": \"Position\", \"controller\": {\"keys\": [\n"
                "    {\"time\": 100, \"value\": [0, 0]},\n    {\"time\": 50, \"value\": [1, 1]}]}}]}]}]}]}}",
                "4: scene.layers[0].effects[0].groups[0].params[0].controller.keys[1].time: keys out of order: 50 "
                "comes after 100"},
        BadCase{"missing_file",
                "{\"format_version\": 1, \"files\": [\n  {\"item\": {\"class_name\": \"Image\",\n    \"file\": "
                "\"nothere.png\"}}]}",
                "3: files[0].item.file: missing file \"@/nothere.png\""},
        BadCase{"unknown_key", "{\"format_version\": 1, \"scene\": {\n  \"lenght\": 5}}",
                "2: scene.lenght: unknown key \"lenght\" (known here: name, length, ticks_per_second, width, height, "
                "tempo, beat_division, grid, view_value, background, markers, layers)"},
        BadCase{"no_such_file_number",
                "{\"format_version\": 1, \"scene\": {\"layers\": [{\"effects\": [{\"class_name\": \"Scene Effect\",\n"
                "  \"groups\": [{\"name\": \"Attributes\", \"params\": [{\"name\": \"Scene\", \"static_value\": "
                "{\"file\": 4}}]}]}]}]}}",
                "2: scene.layers[0].effects[0].groups[0].params[0].static_value.file: there is no file 4 (the file "
                "list has 0 entries)"},
        // Values the document could hold but not play, or would keep other than written.
        BadCase{"float_out_of_range",
                "{\"format_version\": 1, \"scene\": {\"layers\": [{\"effects\": [{\"class_name\": \"Glow effect\",\n"
                "  \"groups\": [{\"name\": \"Attributes\", \"params\": [\n    {\"name\": \"Size\", \"static_value\": 1e9}]}]}]}]}}",
                "3: scene.layers[0].effects[0].groups[0].params[0].static_value: 1000000000.0 is out of the "
                "parameter's range (0.0 to 10.0)"},
        BadCase{"int_out_of_range",
                "{\"format_version\": 1, \"scene\": {\"layers\": [{\"effects\": [{\"class_name\": \"Glow effect\",\n"
                "  \"groups\": [{\"name\": \"Attributes\", \"params\": [\n    {\"name\": \"Kernel\", \"static_value\": 9}]}]}]}]}}",
                "3: scene.layers[0].effects[0].groups[0].params[0].static_value: 9 is out of the parameter's range "
                "(0 to 7)"},
        BadCase{"colour_out_of_range",
                "{\"format_version\": 1, \"scene\": {\"layers\": [{\"effects\": [{\"class_name\": \"Glow effect\",\n"
                "  \"groups\": [{\"name\": \"Attributes\", \"params\": [\n    {\"name\": \"Color\", \"static_value\": [1, 1, 5, 1]}]}]}]}]}}",
                "3: scene.layers[0].effects[0].groups[0].params[0].static_value[2]: 5.0 is out of the parameter's "
                "range (0.0 to 1.0, 0.0 to 1.0, 0.0 to 1.0, 0.0 to 1.0)"},
        // Times as the command line writes them, and labels, name what they stand for.
        BadCase{"unknown_marker",
                "{\"format_version\": 1, \"scene\": {\"markers\": [{\"time\": 5, \"name\": \"drop\"}],\n"
                "  \"layers\": [{\"segment\": {\"keys\": [0,\n    \"dorp\"]}}]}}",
                "3: scene.layers[0].segment.keys[1]: \"dorp\" is not a marker of the document; its markers: \"drop\""},
        BadCase{"not_a_time",
                "{\"format_version\": 1, \"scene\": {\"layers\": [{\"effects\": [{\"class_name\": \"Box effect\",\n"
                "  \"groups\": [{\"name\": \"Transform\", \"params\": [{\"name\": \"Position\", \"controller\": {\"keys\": [\n"
                "    {\"time\": \"1:75\", \"value\": [0, 0]}]}}]}]}]}]}}",
                "3: scene.layers[0].effects[0].groups[0].params[0].controller.keys[0].time: \"1:75\" is not a time: "
                "expected ticks (4096), seconds (12.5s), m:ss (0:48.250), beats (16b) or a marker name"},
        BadCase{"time_out_of_order",
                "{\"format_version\": 1, \"scene\": {\"layers\": [{\"segment\": {\"keys\": [\"2s\",\n  \"1s\"]}}]}}",
                "2: scene.layers[0].segment.keys[1]: keys out of order: 2048 comes after 4096"},
        BadCase{"unknown_label",
                "{\"format_version\": 1, \"scene\": {\"layers\": [{\"effects\": [{\"class_name\": \"Box effect\",\n"
                "  \"groups\": [{\"name\": \"Attributes\", \"params\": [\n    {\"name\": \"Style\", \"static_value\": "
                "\"Square\"}]}]}]}]}}",
                "3: scene.layers[0].effects[0].groups[0].params[0].static_value: \"Square\" is not a label of the "
                "parameter (its labels: \"Outline\", \"Crossed\", \"Circle\")"},
        BadCase{"tempo_zero", "{\"format_version\": 1, \"scene\": {\n  \"tempo\": 0}}",
                "2: scene.tempo: the tempo (beats a minute) runs from 1 to 2147483647, not 0"},
        BadCase{"beat_division_zero", "{\"format_version\": 1, \"scene\": {\"beat_division\": 0}}",
                "1: scene.beat_division: the beat division runs from 1 to 2147483647, not 0"},
        BadCase{"negative_length", "{\"format_version\": 1, \"scene\": {\"length\": -20}}",
                "1: scene.length: a scene's length in ticks runs from 1 to 2147483647, not -20"},
        BadCase{"width_zero", "{\"format_version\": 1, \"scene\": {\"width\": 0}}",
                "1: scene.width: a layout's width runs from 1 to 16384, not 0"},
        BadCase{"nested_height_huge",
                "{\"format_version\": 1, \"files\": [{\"item\": {\"class_name\": \"Scene\",\n"
                "  \"scene\": {\"height\": 100000}}}]}",
                "2: files[0].item.scene.height: a layout's height runs from 1 to 16384, not 100000"},
        BadCase{"absolute_file",
                "{\"format_version\": 1, \"files\": [\n  {\"item\": {\"class_name\": \"Image\", \"file\": \"/x/y.png\"}}]}",
                "2: files[0].item.file: \"/x/y.png\" must be named relative to the description's folder, inside it "
                "(no absolute path, no \"..\")"},
        BadCase{"parent_folder_file",
                "{\"format_version\": 1, \"files\": [\n  {\"item\": {\"class_name\": \"Image\", \"file\": "
                "\"pics/../../y.png\"}}]}",
                "2: files[0].item.file: \"pics/../../y.png\" must be named relative to the description's folder, "
                "inside it (no absolute path, no \"..\")"},
        BadCase{"parent_folder_alpha",
                "{\"format_version\": 1, \"files\": [{\"item\": {\"class_name\": \"RGB+A image\", \"file\": "
                "\"a.png\",\n  \"alpha_map\": \"../m.png\"}}]}",
                "2: files[0].item.alpha_map: \"../m.png\" must be named relative to the description's folder, inside "
                "it (no absolute path, no \"..\")"},
        BadCase{"parent_is_no_entry",
                "{\"format_version\": 1, \"files\": [\n  {\"folder\": true, \"name\": \"a\", \"parent\": 3}]}",
                "2: files[0].parent: there is no entry 3 to be the parent (-1 for none)"},
        BadCase{"parent_is_no_folder",
                "{\"format_version\": 1, \"files\": [\n  {\"folder\": true, \"name\": \"a\", \"parent\": 1},\n"
                "  {\"item\": {\"class_name\": \"Image\", \"file\": \"x.png\"}}]}",
                "2: files[0].parent: entry 1 is not a folder"},
        BadCase{"not_an_item_class",
                "{\"format_version\": 1, \"files\": [{\"item\": {\"class_name\": \"Box effect\", \"file\": "
                "\"x.png\"}}]}",
                "1: files[0].item.class_name: \"Box effect\" is not a class of imported items"}),
    [](const testing::TestParamInfo<BadCase>& info) { return std::string(info.param.name); });

}  // namespace

// A picture that cannot be imported is refused with the decoder's reason, not only
// with "could not import".
TEST(DescriptionCommand, ACorruptPictureSaysWhy) {
    TempDir dir;
    const std::vector<uint8_t> rgb(8 * 8 * 3, 100);
    std::string error;
    // A valid 8 x 8 PNG of grey 100 is written only to get real PNG bytes to cut in half.
    ASSERT_TRUE(player::write_png_rgb(dir.file("whole.png").c_str(), 8, 8, rgb.data(), 24, error)) << error;
    const std::string whole = testing_helpers::read_file(dir.file("whole.png"));
    // Two broken inputs: the first half of a real PNG, and plain text with a .png name.
    dir.write("truncated.png", whole.substr(0, whole.size() / 2));
    dir.write("text.png", "this is not a picture at all, only text with a picture's name\n");
    for (const char* name : {"truncated.png", "text.png"}) {
        SCOPED_TRACE(name);
        // Each pass overwrites d.json with a one-item description that names the broken file.
        dir.write("d.json", std::string(R"({"format_version": 1, "files": [{"item": {"class_name": "Image", "file": ")") +
                                name + "\"}}]}\n");
        ToolRun r = velkaram(dir, "build " + shell_quoted(dir.file("d.json")) + " -o " + shell_quoted(dir.file("d.dmo")) +
                                      plugins_option());
        EXPECT_EQ(r.exit_code, 1);
        const std::string head = "could not import \"" + std::string(name) + "\"";
        const size_t at = r.err.find(head);
        ASSERT_NE(at, std::string::npos) << r.err;
        // A reason follows, on the same line.
        const std::string rest = r.err.substr(at + head.size(), r.err.find('\n', at) - at - head.size());
        // More than four characters after the name is taken as the sign that the decoder's reason
        // was printed.
        EXPECT_GT(rest.size(), 4u) << r.err;
    }
}
