#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "ModelFixtures.h"
#include "demosystem/ChunkWriterC.h"
#include "demosystem/ClassDescC.h"
#include "demosystem/ClassFactoryC.h"
#include "demosystem/DemoInterfaceC.h"
#include "demosystem/DeviceSetC.h"
#include "demosystem/GraphicsGuiDrawC.h"
#include "demosystem/FileRefListC.h"
#include "demosystem/MemChunkReaderC.h"
#include "model/DemoLayerC.h"
#include "model/DemoSceneC.h"
#include "model/FrameWalk.h"
#include "model/ParamGroupBaseC.h"
#include "model/TimeSpanC.h"

// The example plugin library's "Box effect": made by the factory from a library
// loaded at run time, used through the effect interface only, saved inside a scene
// and loaded back through the layer loader.

namespace {

const ClassIdentC kBox(0xB0C5E11E, 0x2A7D4F03);

template <typename P>
P* param(DemoEffectC* effect, int group, int index) {
    return static_cast<P*>(effect->group_at(group)->param_at(index));
}

std::vector<uint8_t> save_scene(DemoSceneC& scene, FileRefListC* files) {
    ChunkWriterC w;
    w.set_file_list(files);
    EXPECT_EQ(w.open_memory("VORNA|VELKARAM", 14), 0);
    EXPECT_EQ(w.start_chunk(0x2000, 1), 0);
    EXPECT_EQ(scene.save(&w), 0);
    EXPECT_EQ(w.finish_chunk(), 0);
    EXPECT_EQ(w.close(), 0);
    return w.memory();
}

// A graphics device whose immediate drawing interface writes down what it is asked.
class RecordingGuiC : public GraphicsGuiDrawC {
public:
    BaseObjC* create() override { return new RecordingGuiC(); }
    FamilyIdentC family_ident() override { return family::kGuiDraw; }
    ClassIdentC class_ident() override { return ClassIdentC(0, 0x2712); }
    const char* get_name() override { return "Recording drawing"; }
    DeviceIfaceC* query_interface(const FamilyIdentC&) override { return nullptr; }
    int save(ChunkWriterC*) override { return 0; }
    int load(ChunkReaderC*) override { return 0; }
    void fill_view(const RgbaC&) override { note("fill"); }
    void begin_gui() override { note("begin"); }
    void end_gui() override { note("end"); }
    void set_font(platform::BitmapFont*) override {}
    void draw_text(const Vec2C&, const char*) override { note("text"); }
    void set_color(const RgbaC& c) override { note("colour %g %g %g %g", c.r, c.g, c.b, c.a); }
    void set_point_size(float) override {}
    void draw_line(const Vec2C& a, const Vec2C& b) override { note("line %g %g %g %g", a.x, a.y, b.x, b.y); }
    void draw_point(const Vec2C&) override { note("point"); }
    void draw_grid(float, float, float) override { note("grid"); }
    void draw_selection(const Vec2C&, const Vec2C&) override { note("selection"); }
    void draw_box(const Vec2C& a, const Vec2C& b) override { note("box %g %g %g %g", a.x, a.y, b.x, b.y); }
    void draw_circle(const Vec2C& c, float r) override { note("circle %g %g %g", c.x, c.y, r); }

    std::vector<std::string> calls;

private:
    template <typename... A>
    void note(const char* format, A... args) {
        char line[128];
        std::snprintf(line, sizeof line, format, args...);
        calls.push_back(line);
    }
};

class RecordingDeviceC : public DeviceIfaceC {
public:
    BaseObjC* create() override { return new RecordingDeviceC(); }
    FamilyIdentC family_ident() override { return family::kGraphicsDevice; }
    ClassIdentC class_ident() override { return ClassIdentC(0, 0x7777); }
    const char* get_name() override { return "Recording device"; }
    DeviceIfaceC* query_interface(const FamilyIdentC& f) override { return f == family::kGuiDraw ? &gui : nullptr; }
    int save(ChunkWriterC*) override { return 0; }
    int load(ChunkReaderC*) override { return 0; }

    RecordingGuiC gui;
};

}  // namespace

TEST(PluginEffect, BoxEffectFromTheExampleLibrary) {
    ClassFactoryC factory;
    factory.load_plugins((std::string(VK_PLUGIN_DIR) + "/example").c_str());
    PluginClass::ClassDescC* desc = factory.find_descriptor(kBox);
    ASSERT_NE(desc, nullptr);
    EXPECT_STREQ(desc->get_name(), "Box effect");
    EXPECT_EQ(desc->class_kind(), PluginClass::kKindEffect);
    EXPECT_EQ(desc->family_ident(), family::kEffect);

    auto* box = static_cast<DemoEffectC*>(factory.create(kBox));
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->get_base_type(), FamilyIdentC(1, 2));
    EXPECT_EQ(box->get_family(), family::kEffect);
    EXPECT_EQ(box->get_class_ident(), kBox);
    EXPECT_STREQ(box->get_class_name(), "Box effect");
    EXPECT_EQ(box->get_flags(), 0x24u);
    ASSERT_EQ(box->group_count(), 2);
    EXPECT_STREQ(box->group_at(0)->get_name(), "Transform");
    EXPECT_STREQ(box->group_at(1)->get_name(), "Attributes");
    EXPECT_EQ(box->group_at(2), nullptr);
    ASSERT_EQ(box->group_at(1)->param_count(), 5);
    EXPECT_STREQ(box->group_at(1)->param_at(3)->get_name(), "Style");
    EXPECT_STREQ(box->get_default_param(DemoEffectC::kPositionParam)->get_name(), "Position");
    EXPECT_EQ(box->get_default_param(DemoEffectC::kPivotParam), nullptr);

    // Animate the position, set a size, and take a picture from the file list.
    FileRefListC files;
    FileRefC* picture = files.add_file(new ProbeItemC(), 0);
    auto* position = param<Vector2ParamC>(box, 0, 0);
    position->add_flags(ParameterC::kAnimated);
    position->set_value(0, Vec2C{0, 0});
    position->set_value(100, Vec2C{100, 50});
    param<Vector2ParamC>(box, 1, 0)->set_value(0, Vec2C{20, 10});
    param<ColorParamC>(box, 1, 1)->set_value(0, RgbaC{1, 0.5f, 0, 1});
    param<FloatParamC>(box, 1, 2)->set_value(0, 0.5f);
    box->set_default_file(0, picture);
    box->set_name("Moving box");
    box->get_time_span()->add_key(0);
    box->get_time_span()->add_key(1000);

    DemoSceneC scene;
    auto* layer = new DemoLayerC();
    layer->get_time_span()->add_key(0);
    layer->get_time_span()->add_key(2000);
    scene.add_layer(layer);
    layer->add_effect(box);

    // Drawing at scene time 50 puts the 20 x 10 box around (50, 25); its edge hits.
    draw_frame(scene, 50);
    Box2C bounds;
    box->get_bounding_box(bounds);
    EXPECT_EQ(bounds.minimum, (Vec2C{40, 20}));
    EXPECT_EQ(bounds.maximum, (Vec2C{60, 30}));
    EXPECT_EQ(box->hit_test(Vec2C{60, 30}), 1);
    EXPECT_EQ(box->hit_test(Vec2C{40, 25}), 1);
    EXPECT_EQ(box->hit_test(Vec2C{60.5f, 25}), 0);
    EXPECT_EQ(box->get_transform().apply(Vec2C{0, 0}), (Vec2C{50, 25}));

    // Saved and loaded through the layer loader, which creates the effect by its
    // class identifier; the reloaded document saves the same bytes.
    const std::vector<uint8_t> bytes = save_scene(scene, &files);
    DemoSceneC loaded;
    {
        MemChunkReaderC reader(&factory);
        ASSERT_EQ(reader.open_memory(bytes.data(), uint32_t(bytes.size()), "VORNA|VELKARAM", 14), 0);
        ASSERT_EQ(reader.enter_chunk(), 0);
        ASSERT_EQ(loaded.load(&reader), 0);
        ASSERT_EQ(reader.ref_fixup_count(), 1);
        *reader.ref_fixup_field(0) = files.get_file(reader.ref_fixup_number(0));
    }
    EXPECT_EQ(save_scene(loaded, &files), bytes);
    ASSERT_EQ(loaded.layer_count(), 1);
    ASSERT_EQ(loaded.layer_at(0)->effect_count(), 1);
    DemoEffectC* again = loaded.layer_at(0)->effect_at(0);
    EXPECT_STREQ(again->get_name(), "Moving box");
    EXPECT_EQ(param<FileParamC>(again, 1, 4)->get_file(0), picture);
    draw_frame(loaded, 100);
    again->get_bounding_box(bounds);
    EXPECT_EQ(bounds.minimum, (Vec2C{90, 45}));

    // Initialised with a demo interface whose device set holds a graphics device, the
    // effect draws its outline, crossed or as a circle, through the device's drawing
    // interface.
    DeviceSetC devices;
    auto* device = new RecordingDeviceC();
    devices.add_device(device);
    DemoInterfaceC demo(&devices, nullptr, &files, &factory);
    loaded.initialise_effects(1, &demo);
    EXPECT_EQ(again->demo_interface(), &demo);
    draw_frame(loaded, 50);
    EXPECT_EQ(device->gui.calls,
              (std::vector<std::string>{"begin", "colour 1 0.5 0 0.5", "box 40 20 60 30", "end"}));
    device->gui.calls.clear();
    param<IntParamC>(again, 1, 3)->set_value(0, 1);
    draw_frame(loaded, 50);
    EXPECT_EQ(device->gui.calls, (std::vector<std::string>{"begin", "colour 1 0.5 0 0.5", "box 40 20 60 30",
                                                           "line 40 20 60 30", "line 40 30 60 20", "end"}));
    device->gui.calls.clear();
    param<IntParamC>(again, 1, 3)->set_value(0, 2);
    draw_frame(loaded, 50);
    EXPECT_EQ(device->gui.calls, (std::vector<std::string>{"begin", "colour 1 0.5 0 0.5", "circle 50 25 5", "end"}));

    // A copy made through the plugin's own operations is independent.
    Owned<DemoEffectC> copy(static_cast<DemoEffectC*>(again->clone()));
    param<Vector2ParamC>(copy.get(), 1, 0)->set_value(0, Vec2C{2, 2});
    EXPECT_EQ(param<Vector2ParamC>(again, 1, 0)->value_at(0), (Vec2C{20, 10}));
    EXPECT_EQ(param<Vector2ParamC>(copy.get(), 0, 0)->value_at(100), (Vec2C{100, 50}));
}
