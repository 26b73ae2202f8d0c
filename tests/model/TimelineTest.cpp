#include <gtest/gtest.h>

#include "ModelFixtures.h"
#include "model/AnimKeyC.h"
#include "model/DemoLayerC.h"
#include "model/DemoSceneC.h"
#include "model/FrameWalk.h"
#include "model/TimeSpanC.h"

namespace {

void set_span(TimeSpanC* span, int32_t offset, std::initializer_list<int32_t> absolute_keys) {
    span->set_offset(offset);
    for (int32_t t : absolute_keys) span->add_key(t);
}

}  // namespace

TEST(TimeSpan, ActiveBetweenPairsOfKeys) {
    struct Case {
        int32_t offset;
        std::vector<int32_t> keys;  // relative to the offset
        std::vector<int32_t> active, inactive;
    };
    const Case cases[] = {
        {50, {0, 100}, {50, 51, 149}, {49, 150, 0, -50}},
        {0, {0, 10, 20, 30}, {0, 9, 20, 29}, {-1, 10, 15, 19, 30, 40}},
        {0, {0, 10, 20}, {0, 9}, {10, 20, 25, 1000}},
        {0, {}, {}, {0, 5}},
        {0, {7}, {}, {6, 7, 8}},
        {-100, {30, 10}, {-90, -71}, {-70, -91}},  // keys are sorted when added
    };
    for (const Case& c : cases) {
        TimeSpanC span;
        span.set_offset(c.offset);
        for (int32_t k : c.keys) span.add_key(k + c.offset);
        for (int32_t t : c.active) EXPECT_TRUE(span.is_active(t)) << "offset " << c.offset << " t " << t;
        for (int32_t t : c.inactive) EXPECT_FALSE(span.is_active(t)) << "offset " << c.offset << " t " << t;
    }
    // Offsets and key times near the ends of the int32 range do not overflow.
    TimeSpanC far;
    far.set_offset(INT32_MIN + 10);
    far.add_key(INT32_MIN + 10);
    far.add_key(INT32_MIN + 20);
    EXPECT_TRUE(far.is_active(INT32_MIN + 15));
    EXPECT_FALSE(far.is_active(INT32_MAX));
}

TEST(TimeSpan, KeysInAbsoluteTime) {
    TimeSpanC span;
    span.set_offset(100);
    span.add_key(130);
    span.add_key(110);
    EXPECT_EQ(span.key_at(0)->get_time(), 10);
    EXPECT_EQ(span.key_time(1), 130);
    EXPECT_EQ(span.find_key(130), 1);
    EXPECT_EQ(span.find_key(131), -1);
    span.set_key_time(0, 200);  // moves past the other key and is sorted
    EXPECT_EQ(span.key_time(0), 130);
    EXPECT_EQ(span.key_time(1), 200);
    span.remove_key(0);
    EXPECT_EQ(span.key_count(), 1);
    span.remove_key(5);
    EXPECT_EQ(span.key_count(), 1);
    EXPECT_EQ(span.key_at(-1), nullptr);
}

TEST(Layer, AddEffectPutsItInFrontAndOwnsIt) {
    DemoLayerC layer;
    auto* a = new ProbeEffectC();
    auto* b = new ProbeEffectC();
    EXPECT_EQ(layer.add_effect(a), 0);
    EXPECT_EQ(layer.add_effect(b), 1);
    EXPECT_EQ(layer.effect_at(0), b);
    EXPECT_EQ(layer.effect_at(1), a);
    EXPECT_EQ(a->get_owner(), &layer);
    EXPECT_EQ(layer.effect_at(2), nullptr);
    EXPECT_EQ(layer.get_flags(), 0x14u);
}

TEST(Scene, DefaultsMarkersAndNotification) {
    DemoSceneC scene;
    EXPECT_EQ(scene.get_tempo(), 120);
    EXPECT_EQ(scene.get_beat_division(), 4);
    EXPECT_EQ(scene.get_length(), 20480);
    EXPECT_EQ(scene.get_width(), 640);
    EXPECT_EQ(scene.get_height(), 480);
    EXPECT_EQ(scene.get_grid_a(), 2);
    EXPECT_EQ(scene.get_grid_b(), 4);
    EXPECT_EQ(scene.get_background(), (RgbaC{0, 0, 0, 1}));

    scene.add_marker(10, "a", 1);
    scene.add_marker(5, "b", 2);
    scene.add_marker(10, "c", 3);  // replaces "a"
    ASSERT_EQ(scene.marker_count(), 2);
    EXPECT_EQ(scene.marker_at(0).name, "b");
    EXPECT_EQ(scene.marker_at(1).name, "c");

    // A change deep inside reaches the scene's owner with the changed object.
    RecorderC owner;
    scene.set_owner(&owner);
    auto* layer = new DemoLayerC();
    scene.add_layer(layer);
    auto* effect = new ProbeEffectC();
    layer->add_effect(effect);
    effect->scale_->set_value(0, Vec2C{2, 2});
    ASSERT_EQ(owner.received.size(), 1u);
    EXPECT_EQ(owner.received[0], effect->scale_);

    scene.clear_effect_listeners();
    RecorderC listener;
    effect->add_listener(&listener);
    scene.clear_effect_listeners();
    EXPECT_EQ(effect->listener_count(), 0);
}

TEST(Scene, CopyClonesLayersAndEveryValue) {
    DemoSceneC scene;
    scene.set_name("Main");
    scene.set_length(4096);
    scene.set_size(320, 240);
    scene.set_tempo(90);
    scene.set_background(RgbaC{0.5f, 0.25f, 0, 1});
    scene.add_marker(3, "m", 7);
    auto* layer = new DemoLayerC();
    layer->set_name("L");
    set_span(layer->get_time_span(), 5, {5, 50});
    scene.add_layer(layer);
    auto* effect = new ProbeEffectC();
    effect->set_name("E");
    effect->amount_->set_value(0, 0.25f);
    layer->add_effect(effect);

    Owned<DemoSceneC> copy(static_cast<DemoSceneC*>(scene.clone()));
    EXPECT_STREQ(copy->get_name(), "Main");
    EXPECT_EQ(copy->get_length(), 4096);
    EXPECT_EQ(copy->get_width(), 320);
    EXPECT_EQ(copy->get_tempo(), 90);
    EXPECT_EQ(copy->get_background(), scene.get_background());
    EXPECT_EQ(copy->marker_count(), 1);
    ASSERT_EQ(copy->layer_count(), 1);
    DemoLayerC* l = copy->layer_at(0);
    EXPECT_NE(l, layer);
    EXPECT_EQ(l->get_owner(), copy.get());
    EXPECT_STREQ(l->get_name(), "L");
    EXPECT_EQ(l->get_time_span()->key_time(1), 50);
    ASSERT_EQ(l->effect_count(), 1);
    auto* e = static_cast<ProbeEffectC*>(l->effect_at(0));
    EXPECT_NE(e, effect);
    EXPECT_EQ(e->get_owner(), l);
    EXPECT_STREQ(e->get_name(), "E");
    EXPECT_EQ(e->amount_->value_at(0), 0.25f);
    EXPECT_NE(e->get_time_span(), effect->get_time_span());
}

TEST(FrameWalk, LayersAndEffectsLastToFirstAtLocalTimes) {
    DemoSceneC scene;
    std::vector<ProbeEffectC*> order;
    auto effect = [&](DemoLayerC* layer, int32_t offset, std::initializer_list<int32_t> keys) {
        auto* e = new ProbeEffectC();
        set_span(e->get_time_span(), offset, keys);
        e->draw_log = &order;
        layer->add_effect(e);
        return e;
    };
    auto* top = new DemoLayerC();
    auto* bottom = new DemoLayerC();
    scene.add_layer(top);
    scene.add_layer(bottom);
    set_span(top->get_time_span(), 1000, {1000, 2000});
    set_span(bottom->get_time_span(), 0, {0, 5000});
    // add_effect puts each new effect in front: list order is b2, b1 / t2, t1.
    ProbeEffectC* t1 = effect(top, 100, {100, 500});
    ProbeEffectC* t2 = effect(top, 0, {0, 1000});
    ProbeEffectC* b1 = effect(bottom, 0, {0, 5000});
    ProbeEffectC* b2 = effect(bottom, 1000, {1000, 1200});

    draw_frame(scene, 1100);
    // The bottom (second) layer first, its last effect first; the top layer's first
    // effect comes last, on top.
    ASSERT_EQ(order, (std::vector<ProbeEffectC*>{b1, b2, t1, t2}));
    EXPECT_EQ(t1->drawn.back(), 0);    // 1100 - 1000 - 100
    EXPECT_EQ(t2->drawn.back(), 100);  // 1100 - 1000 - 0
    EXPECT_EQ(b1->drawn.back(), 1100);
    EXPECT_EQ(b2->drawn.back(), 100);

    // At 1250 the bottom layer's second effect has ended, at 1600 the top layer's
    // second; at 999 and 2000 the top layer is off.
    struct Case {
        int32_t t;
        std::vector<ProbeEffectC*> drawn;
    };
    const Case cases[] = {{1250, {b1, t1, t2}}, {1600, {b1, t2}}, {999, {b1}}, {2000, {b1}}, {5000, {}}, {-1, {}}};
    for (const Case& c : cases) {
        order.clear();
        draw_frame(scene, c.t);
        EXPECT_EQ(order, c.drawn) << c.t;
    }

    // The walk itself allocates nothing and hands out the same local times.
    std::vector<std::pair<DemoEffectC*, int32_t>> seen;
    walk_frame(scene, 1100, [&](DemoEffectC* e, int32_t local) { seen.emplace_back(e, local); });
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen[2], (std::pair<DemoEffectC*, int32_t>{t1, 0}));
}
