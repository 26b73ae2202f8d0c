#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <vector>

#include "ModelFixtures.h"
#include "demosystem/ChunkLoop.h"
#include "demosystem/ChunkWriterC.h"
#include "demosystem/DemoInterfaceC.h"
#include "demosystem/DeviceSetC.h"
#include "demosystem/FileRefListC.h"
#include "demosystem/FrameTimeC.h"
#include "demosystem/MemChunkReaderC.h"
#include "model/ChunkFields.h"
#include "model/DemoLayerC.h"
#include "model/DemoSceneC.h"
#include "model/SceneEffectC.h"
#include "model/SceneItemC.h"
#include "model/SceneNesting.h"
#include "model/SceneToImageC.h"

namespace {

constexpr char kSignature[] = "VORNA|VELKARAM";

TEST(SceneClasses, ChildTimeWrapsIntoTheLength) {
    struct Case {
        int32_t time, length, wrapped;
    };
    const Case cases[] = {
        {-10, 100, 90},  {250, 100, 50}, {100, 100, 100},         {0, 100, 0},   {-100, 100, 0},
        {200, 100, 100}, {101, 100, 1},  {INT_MIN, 100, 52},      {INT_MAX, 100, 47},
        // A scene without a positive length would never be reached by the wrap.
        {-5, 0, -5},     {7, -3, 7},
    };
    for (const Case& c : cases)
        EXPECT_EQ(scene_nesting::wrap_time(c.time, c.length), c.wrapped) << c.time << " in " << c.length;
}

TEST(SceneClasses, BufferSidesAreTheNearestPowersOfTwo) {
    const std::pair<int32_t, int32_t> cases[] = {{640, 512}, {800, 1024}, {480, 512}, {0, 0},     {1, 1},
                                                 {3, 4},     {5, 8},      {6, 8},     {682, 512},  {683, 1024},
                                                 {-4, 0}};
    for (auto [n, expected] : cases) EXPECT_EQ(SceneToImageC::nearest_power_of_two(n), expected) << n;
}

// Without a scene the effect has a 50 x 50 quad around its position (scaled), tested
// by the even-odd rule with its lower and left edges inside and its upper and right
// edges outside.
TEST(SceneClasses, SceneEffectWithoutSceneHasASmallBoxAndHitTestsItsQuad) {
    DeviceSetC devices;
    FileRefListC files;
    FrameTimeC time_base(120, 4, 2);
    DemoInterfaceC demo(&devices, &time_base, &files, nullptr);
    Owned<SceneEffectC> effect(new SceneEffectC());
    static_cast<Vector2ParamC*>(effect->group_at(0)->param_at(0))->set_value(0, Vec2C{100, 10});
    static_cast<Vector2ParamC*>(effect->group_at(0)->param_at(1))->set_value(0, Vec2C{2, 1});
    effect->initialise(1, &demo);
    effect->draw(0);
    Box2C box;
    effect->get_bounding_box(box);
    EXPECT_EQ(box, Box2C(50, -15, 150, 35));
    const std::pair<Vec2C, int32_t> points[] = {
        {{100, 10}, 1}, {{50, -15}, 1}, {{149.9f, 34.9f}, 1}, {{150, 10}, 0}, {{100, 35}, 0}, {{49, 10}, 0}};
    for (auto [p, hit] : points) EXPECT_EQ(effect->hit_test(p), hit) << p.x << ", " << p.y;
}

// Scene to Image loads both stored forms and hands the handle numbers to the reader.
TEST(SceneClasses, SceneToImageLoadsBothVersions) {
    struct Case {
        uint32_t version;
        int32_t scene, buffer;
        int fixups;
    };
    for (const Case& c : {Case{1, 4, 0, 1}, Case{2, 4, 7, 2}, Case{2, -1, -1, 0}, Case{3, 4, 7, 0}}) {
        ChunkWriterC w;
        ASSERT_EQ(w.open_memory(kSignature, sizeof kSignature - 1), 0);
        w.start_chunk(0x7000, 1);
        w.start_chunk(0x1000, c.version);
        write_name(&w, "render");
        write_int32(&w, c.scene);
        if (c.version >= 2) write_int32(&w, c.buffer);
        w.finish_chunk();
        w.finish_chunk();
        ASSERT_EQ(w.close(), 0);
        std::vector<uint8_t> bytes = w.memory();
        MemChunkReaderC r(nullptr);
        ASSERT_EQ(r.open_memory(bytes.data(), uint32_t(bytes.size()), kSignature, sizeof kSignature - 1), 0);
        ASSERT_EQ(r.enter_chunk(), 0);
        Owned<SceneToImageC> item(new SceneToImageC());
        EXPECT_EQ(item->load(&r), 0);
        EXPECT_EQ(r.ref_fixup_count(), c.fixups) << "version " << c.version;
        if (c.fixups > 0) {
            EXPECT_EQ(r.ref_fixup_number(0), c.scene);
        }
        if (c.fixups > 1) {
            EXPECT_EQ(r.ref_fixup_number(1), c.buffer);
        }
        EXPECT_STREQ(item->get_name(), c.version <= 2 ? "render" : "");
    }
}

// A "Scene" item's references: every handle of every file parameter of its effects,
// the keys of an animated one in order.
TEST(SceneClasses, SceneItemListsTheHandlesItsEffectsUse) {
    FileRefListC files;
    FileRefC* a = files.add_file(new SceneItemC(), 0);
    FileRefC* b = files.add_file(new SceneItemC(), 0);
    Owned<SceneItemC> item(new SceneItemC());
    auto* layer = new DemoLayerC();
    item->get_scene()->add_layer(layer);
    auto* first = new SceneEffectC();
    auto* second = new SceneEffectC();
    layer->add_effect(second);
    layer->add_effect(first);
    first->set_default_file(0, a);
    auto* animated = static_cast<FileParamC*>(second->group_at(1)->param_at(0));
    animated->add_flags(ParameterC::kAnimated);
    animated->set_file(0, b);
    animated->set_file(100, a);
    ASSERT_EQ(item->get_reference_count(), 3);
    EXPECT_EQ(item->get_reference(0), a);
    EXPECT_EQ(item->get_reference(1), b);
    EXPECT_EQ(item->get_reference(2), a);
    EXPECT_EQ(item->get_reference(3), nullptr);
    EXPECT_STREQ(item->get_info(), "640 x 480, 1 layers");
    EXPECT_EQ(item->default_effect(), SceneEffectC::class_id());
    EXPECT_FLOAT_EQ(item->range_end(), 20480.0f * 2 / 256);
}

}  // namespace
