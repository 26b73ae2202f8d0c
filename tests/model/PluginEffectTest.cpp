#include <gtest/gtest.h>

#include <string>

#include "ModelFixtures.h"
#include "demosystem/ChunkWriterC.h"
#include "demosystem/ClassDescC.h"
#include "demosystem/ClassFactoryC.h"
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
    param<IntParamC>(box, 1, 3)->set_value(0, 2);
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

    // A copy made through the plugin's own operations is independent.
    Owned<DemoEffectC> copy(static_cast<DemoEffectC*>(again->clone()));
    param<Vector2ParamC>(copy.get(), 1, 0)->set_value(0, Vec2C{2, 2});
    EXPECT_EQ(param<Vector2ParamC>(again, 1, 0)->value_at(0), (Vec2C{20, 10}));
    EXPECT_EQ(param<Vector2ParamC>(copy.get(), 0, 0)->value_at(100), (Vec2C{100, 50}));
}
