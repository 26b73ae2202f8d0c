#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "engine/Bone.h"
#include "engine/Camera.h"
#include "engine/KeyedMotion.h"
#include "engine/MorphDeformer.h"
#include "engine/SkinDeformer.h"
#include "engine/StaticMotion.h"
#include "engine/TargetAngles.h"
#include "support/RuntimeException.h"

using namespace vexcode;

namespace {

void expect_point(const Point3& p, float x, float y, float z, float tol = 1e-4f) {
    EXPECT_NEAR(p.x, x, tol);
    EXPECT_NEAR(p.y, y, tol);
    EXPECT_NEAR(p.z, z, tol);
}

void expect_identity(const HMatrix& m, float tol = 1e-4f) {
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(m.m[i], i % 5 == 0 ? 1.0f : 0.0f, tol) << "element " << i;
}

void set_constant(MotionEnvelope& m, int channel, float value) { m.channels[channel].value = value; }

void add_linear_key(Envelope& e, float time, float value) {
    EnvelopeKey k;
    k.time = time;
    k.value = value;
    k.shape = EnvelopeKey::kLinear;
    e.appendKey(k);
}

// The direction an item's local matrix turns its facing axis (-z) to.
Point3 facing(const HMatrix& m) {
    return {-m.m[8], -m.m[9], -m.m[10]};
}

}  // namespace

TEST(TargetAngles, HeadingAndPitchTowardATarget) {
    struct Case {
        Point3 to;
        float heading, pitch;
    } cases[] = {
        {{0, 0, 5}, 180, 0},        // straight ahead on +z
        {{0, 0, -5}, 0, 0},         // straight ahead on -z
        {{1, 0, 1}, 225, 0},        // atan2(1, 1) + 180
        {{-1, 0, -1}, 45, 0},       // atan2(-1, -1) + 180
        {{4, 0, 0}, 270, 0},        // level on +x: the limit of the formula, no flip
        {{-4, 0, 0}, 90, 0},        // level on -x
        {{0, 3, -3}, 0, 45},        // atan2(3 / 3, 1)
        {{0, -1, 2}, 180, -26.56505f},
        {{0, 2, 0}, 90, 0},         // dz = 0: no ratio; level or above gives 0
        {{0, -2, 0}, 90, 180},      // below gives 180
    };
    const Point3 from{1, 1, 1};
    for (const Case& c : cases) {
        const Point3 to{from.x + c.to.x, from.y + c.to.y, from.z + c.to.z};
        EXPECT_NEAR(headingToTarget(from, to), c.heading, 1e-4f) << c.to.x << " " << c.to.y << " " << c.to.z;
        EXPECT_NEAR(pitchToTarget(from, to), c.pitch, 1e-4f) << c.to.x << " " << c.to.y << " " << c.to.z;
    }
    // The heading really turns the facing axis toward the target in every quadrant.
    for (const Case& c : cases) {
        if (c.to.x == 0 && c.to.z == 0) continue;
        HMatrix m;
        m.rotateY(headingToTarget({0, 0, 0}, c.to));
        const Point3 f = facing(m);
        const float len = std::hypot(c.to.x, c.to.z);
        EXPECT_NEAR(f.x, c.to.x / len, 1e-5f);
        EXPECT_NEAR(f.z, c.to.z / len, 1e-5f);
    }
}

TEST(KeyedMotion, LocalMatrixTranslatesScalesAndTurnsAboutThePivot) {
    KeyedMotion motion;
    set_constant(motion.channels, MotionEnvelope::kPosX, 1);
    set_constant(motion.channels, MotionEnvelope::kPosY, 2);
    set_constant(motion.channels, MotionEnvelope::kPosZ, 3);
    set_constant(motion.channels, MotionEnvelope::kHeading, 90);
    for (int c = MotionEnvelope::kScaleX; c <= MotionEnvelope::kScaleZ; ++c) set_constant(motion.channels, c, 2);
    HMatrix m;
    motion.localMatrix(m, 0.0f, nullptr, nullptr);
    // Scaled by 2, turned 90 degrees about y (x goes to -z), then moved.
    expect_point(m.transform({1, 0, 0}), 1, 2, 1);

    // The pivot point is what lands on the position; the item turns about it.
    motion.pivot_position = {0, 0, 1};
    motion.localMatrix(m, 0.0f, nullptr, nullptr);
    expect_point(m.transform({0, 0, 1}), 1, 2, 3);
    expect_point(m.transform({0, 0, 0}), 1 - 2, 2, 3);  // one unit before the pivot, scaled, turned

    // Pivot rotation, heading, pitch and bank in that order: H = 90 then P = 90 sends
    // the facing axis straight up whatever the bank.
    KeyedMotion turned;
    set_constant(turned.channels, MotionEnvelope::kHeading, 90);
    set_constant(turned.channels, MotionEnvelope::kPitch, 90);
    set_constant(turned.channels, MotionEnvelope::kBank, 30);
    turned.localMatrix(m, 0.0f, nullptr, nullptr);
    expect_point(facing(m), 0, 1, 0);
    turned.pivot_rotation[0] = 90;
    turned.localMatrix(m, 0.0f, nullptr, nullptr);
    expect_point(facing(m), 0, 1, 0);
    // x: banked 30 degrees, pitched up, then turned about y by heading and pivot heading.
    expect_point(m.transform({1, 0, 0}), -0.8660254f, 0, -0.5f);

    // The world position is the keyed position in the parent's world.
    KeyedMotion moving;
    add_linear_key(moving.channels.channels[MotionEnvelope::kPosX], 0, 0);
    add_linear_key(moving.channels.channels[MotionEnvelope::kPosX], 1, 4);
    HMatrix parent;
    parent.translate(0, 10, 0);
    Point3 world;
    moving.worldPosition(world, parent, 0.5f);
    expect_point(world, 2, 10, 0);
}

TEST(KeyedMotion, HeadingAndPitchControllers) {
    struct Case {
        int32_t heading, pitch;
        bool give_positions;
        Point3 facing;
    } cases[] = {
        // Both pointed at the target: a look-at from own to target position.
        {KeyedMotion::kTarget, KeyedMotion::kTarget, true, {0.6f, 0, 0.8f}},
        // ... but without positions no heading or pitch at all (the keyed 90 is ignored).
        {KeyedMotion::kTarget, KeyedMotion::kTarget, false, {0, 0, -1}},
        // Both along the path: the position moves toward +x and up.
        {KeyedMotion::kAlignToPath, KeyedMotion::kAlignToPath, true, {0.70710677f, 0.70710677f, 0}},
        // Keyed: heading 90 turns -z to -x.
        {KeyedMotion::kKeys, KeyedMotion::kKeys, true, {-1, 0, 0}},
        // Heading at the target, pitch keyed (0): level toward the target.
        {KeyedMotion::kTarget, KeyedMotion::kKeys, true, {0.6f, 0, 0.8f}},
        // Heading keyed (90), pitch at a target level with the item: no pitch.
        {KeyedMotion::kKeys, KeyedMotion::kTarget, true, {-1, 0, 0}},
        // Heading at the target without positions: the keyed heading.
        {KeyedMotion::kTarget, KeyedMotion::kKeys, false, {-1, 0, 0}},
    };
    const Point3 own{0, 0, 0}, target{3, 0, 4};
    for (const Case& c : cases) {
        KeyedMotion motion;
        set_constant(motion.channels, MotionEnvelope::kHeading, 90);
        add_linear_key(motion.channels.channels[MotionEnvelope::kPosX], 0, 0);
        add_linear_key(motion.channels.channels[MotionEnvelope::kPosX], 1, 1);
        add_linear_key(motion.channels.channels[MotionEnvelope::kPosY], 0, 0);
        add_linear_key(motion.channels.channels[MotionEnvelope::kPosY], 1, 1);
        motion.heading_controller = c.heading;
        motion.pitch_controller = c.pitch;
        HMatrix m;
        motion.localMatrix(m, 0.5f, c.give_positions ? &own : nullptr, c.give_positions ? &target : nullptr);
        const Point3 f = facing(m);
        SCOPED_TRACE(std::to_string(c.heading) + "/" + std::to_string(c.pitch));
        expect_point(f, c.facing.x, c.facing.y, c.facing.z);
        expect_point(m.transform({0, 0, 0}), 0.5f, 0.5f, 0);
    }
}

TEST(StaticMotion, MatchesTheKeyedMatrixAtTimeZero) {
    MotionEnvelope channels;
    set_constant(channels, MotionEnvelope::kPosX, 5);
    set_constant(channels, MotionEnvelope::kHeading, 30);
    set_constant(channels, MotionEnvelope::kBank, -10);
    set_constant(channels, MotionEnvelope::kScaleY, 3);
    const float pivot_rotation[3] = {10, 20, 30};
    StaticMotion* s = StaticMotion::fromChannels(channels, {1, 2, 3}, pivot_rotation);
    KeyedMotion k;
    k.channels = channels;
    k.pivot_position = {1, 2, 3};
    for (int i = 0; i < 3; ++i) k.pivot_rotation[i] = pivot_rotation[i];
    HMatrix a, b;
    s->localMatrix(a, 7.0f, nullptr, nullptr);
    k.localMatrix(b, 0.0f, nullptr, nullptr);
    for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(a.m[i], b.m[i]);
    HMatrix parent;
    parent.scale(2, 2, 2);
    Point3 world;
    s->worldPosition(world, parent, 3.0f);
    expect_point(world, 10, 0, 0);
    delete s;
}

TEST(Camera, ViewIsTheInverseOfTheCameraPlacement) {
    Camera camera;
    set_constant(camera.channels, MotionEnvelope::kPosX, 1);
    set_constant(camera.channels, MotionEnvelope::kPosY, -2);
    set_constant(camera.channels, MotionEnvelope::kPosZ, 5);
    set_constant(camera.channels, MotionEnvelope::kHeading, 35);
    set_constant(camera.channels, MotionEnvelope::kPitch, -20);
    set_constant(camera.channels, MotionEnvelope::kBank, 15);
    camera.pivot_rotation[0] = 5;
    camera.pivot_rotation[1] = 10;
    camera.pivot_rotation[2] = -40;
    // The same channels as an item's motion place the camera; the view undoes that.
    KeyedMotion placement;
    placement.channels = camera.channels;
    for (int i = 0; i < 3; ++i) placement.pivot_rotation[i] = camera.pivot_rotation[i];
    HMatrix view, local;
    camera.viewMatrix(view, 0.0f, nullptr, nullptr);
    placement.localMatrix(local, 0.0f, nullptr, nullptr);
    view.multiply(local);
    expect_identity(view);

    // Heading 90 at (0, 0, 5): a point one unit toward -x is straight ahead.
    Camera plain;
    set_constant(plain.channels, MotionEnvelope::kPosZ, 5);
    set_constant(plain.channels, MotionEnvelope::kHeading, 90);
    plain.viewMatrix(view, 0.0f, nullptr, nullptr);
    expect_point(view.transform({-1, 0, 5}), 0, 0, -1);
}

TEST(Camera, TargetFlagsTurnTheViewTowardTheTarget) {
    struct Case {
        bool heading, pitch;
        Point3 target;
    } cases[] = {
        {true, true, {3, 4, 0}},    // look-at, any direction
        {true, true, {3, 0, 4}},
        {true, false, {3, 0, 4}},   // heading at the target; keyed pitch is 0
        {false, true, {0, 3, -4}},  // pitch at the target; keyed heading is 0
    };
    for (const Case& c : cases) {
        Camera camera;
        camera.heading_target = c.heading;
        camera.pitch_target = c.pitch;
        const Point3 eye{0, 0, 0};
        HMatrix view;
        camera.viewMatrix(view, 0.0f, &eye, &c.target);
        const float len = HMatrix::vectorLength(c.target.x, c.target.y, c.target.z);
        expect_point(view.transform(c.target), 0, 0, -len);
    }
}

TEST(Camera, ProjectionAndPerspective) {
    Camera camera;
    HMatrix p;
    camera.projection(p, 0.0f);
    EXPECT_NEAR(p.m[5], 3.2f, 1e-4f);
    EXPECT_NEAR(p.m[0], 3.2f / (640.0f / 480.0f), 1e-4f);
    EXPECT_NEAR(p.m[14], -2.0f * 10000.0f * 0.01f / (10000.0f - 0.01f), 1e-5f);
    camera.pixel_aspect = 2.0f;
    camera.projection(p, 0.0f);
    EXPECT_NEAR(p.m[0], 3.2f / (640.0f / 480.0f) / 2.0f, 1e-4f);
    // A zoom below 0.001 is raised to it.
    camera.zoom.channels[0].value = 0.0f;
    camera.projection(p, 0.0f);
    EXPECT_NEAR(p.m[5], 0.001f, 1e-6f);

    Camera c;
    float fov = 0, aspect = 0, n = 0, f = 0;
    int32_t w = 0, h = 0;
    c.perspective(0.0f, fov, aspect, w, h, n, f);
    EXPECT_NEAR(fov, 45.23973f, 1e-3f);  // 2 atan((640 / 480) / 3.2) in degrees
    EXPECT_EQ(aspect, 1.0f);
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 480);
    EXPECT_EQ(n, 0.01f);
    EXPECT_EQ(f, 10000.0f);

    c.frame_width = 0;
    try {
        c.projection(p, 0.0f);
        ADD_FAILURE() << "a frame of width 0 has no aspect";
    } catch (const RuntimeException& e) {
        EXPECT_STREQ(e.message(), "HMatrix::loadPerspective() Bad aspect=0.0 !");
    }
}

TEST(Bone, CurrentMatrixChainsThroughTheParentBone) {
    SceneNode parent_node(SceneNode::kBone, 0, nullptr), node(SceneNode::kBone, 1, nullptr);
    parent_node.local.translate(1, 0, 0);
    node.local.rotateZ(90);
    Bone parent, child;
    parent.update(parent_node, nullptr);
    child.update(node, &parent);
    expect_point(child.currentMatrix().transform({1, 0, 0}), 1, 1, 0);
    Bone top;
    top.update(node, nullptr);
    expect_point(top.currentMatrix().transform({1, 0, 0}), 0, 1, 0);
}

TEST(SkinDeformer, SegmentDistanceAndBoneWeights) {
    const Point3 a{0, 0, 0}, b{0, 0, -2};
    struct Dist {
        Point3 v;
        float d;
    } dists[] = {
        {{1, 0, -1}, 1},     // beside the segment
        {{0, 0, 0}, 0},      // on an end
        {{0, 0, -2}, 0},
        {{0, 3, 4}, 5},      // behind a
        {{0, 0, -5}, 3},     // beyond b
        {{0, 4, -5}, 5},     // beyond b, off the axis
        {{3, 0, 0}, 3},      // exactly square to a
    };
    for (const Dist& d : dists) EXPECT_NEAR(SkinDeformer::segmentDistance(a, b, d.v), d.d, 1e-5f);
    EXPECT_NEAR(SkinDeformer::segmentDistance(a, a, {0, 3, 4}), 5, 1e-5f);

    // A bone of rest length 2 along -z from the origin, strength 1 scaled by the length.
    SkinDeformer::RestBone bone;
    bone.rest_length = 2;
    const float map[2] = {0.7f, 0.0f};
    struct Weight {
        const char* what;
        void (*setup)(SkinDeformer::RestBone&);
        Point3 v;
        int32_t falloff;
        float w;
    } weights[] = {
        {"distance 1, falloff 2", [](SkinDeformer::RestBone&) {}, {1, 0, -1}, 2, 0.1f * 2 / (1 + 1e-6f)},
        {"distance 2, falloff 2", [](SkinDeformer::RestBone&) {}, {0, 0, -4}, 2, 0.1f * 2 / (4 + 1e-6f)},
        {"distance 2, falloff 3", [](SkinDeformer::RestBone&) {}, {0, 2, -1}, 3, 0.1f * 2 / (8 + 1e-6f)},
        {"unscaled strength", [](SkinDeformer::RestBone& b) { b.scale_strength = false; }, {0, 0, -4}, 2,
         0.1f / (4 + 1e-6f)},
        {"inside the minimum range", [](SkinDeformer::RestBone& b) { b.limited_range = true, b.min_range = 1.5f; },
         {1, 0, -1}, 2, 0.1f * 2 * 1000000},
        {"beyond the maximum range", [](SkinDeformer::RestBone& b) { b.limited_range = true, b.max_range = 0.5f; },
         {1, 0, -1}, 2, 0},
        {"weight map only", [](SkinDeformer::RestBone& b) { b.weight_map_only = true; }, {9, 9, 9}, 2, 0.1f},
        {"map replaces", [](SkinDeformer::RestBone& b) { b.map_weights = nullptr; }, {1, 0, -1}, 2,
         0.1f * 2 / (1 + 1e-6f)},
    };
    for (const Weight& w : weights) {
        SkinDeformer::RestBone b = bone;
        w.setup(b);
        EXPECT_NEAR(SkinDeformer::boneWeight(b, w.v, 0, w.falloff), w.w, w.w * 1e-5f + 1e-7f) << w.what;
    }
    // With a weight map: the map's weight replaces the computed one, or scales it when
    // the bone normalises; weight-map-only starts from 0.1.
    SkinDeformer::RestBone mapped = bone;
    mapped.map_weights = map;
    mapped.map_count = 2;
    EXPECT_NEAR(SkinDeformer::boneWeight(mapped, {1, 0, -1}, 0, 2), 0.7f, 1e-6f);
    EXPECT_EQ(SkinDeformer::boneWeight(mapped, {1, 0, -1}, 1, 2), 0.0f);
    mapped.normalization = true;
    EXPECT_NEAR(SkinDeformer::boneWeight(mapped, {1, 0, -1}, 0, 2), 0.7f * 0.2f, 1e-6f);
    mapped.weight_map_only = true;
    EXPECT_NEAR(SkinDeformer::boneWeight(mapped, {1, 0, -1}, 0, 2), 0.07f, 1e-6f);

    // Rest placement: LightWave's z and turn directions mirrored. Heading pi/2 turns the
    // bone (along -z here) toward +x.
    const float pos[3] = {1, 2, 3}, dir[3] = {float(M_PI / 2), 0, 0};
    const HMatrix rest = SkinDeformer::restMatrix(HMatrix(), pos, dir);
    expect_point(rest.transform({0, 0, -1}), 2, 2, -3);
}

TEST(SkinDeformer, WeightsNormaliseAndBendTheMesh) {
    // Two bones side by side along -z, at x = -1 and x = +1; one limited to a tiny range.
    SkinDeformer::RestBone bones[2];
    bones[0].rest.translate(-1, 0, 0);
    bones[1].rest.translate(1, 0, 0);
    const Point3 points[3] = {{0, 0, -0.5f}, {-1.2f, 0, -0.5f}, {0, 50, 0}};
    const int32_t indices[2] = {3, 5};
    bones[0].limited_range = bones[1].limited_range = true;
    bones[0].max_range = bones[1].max_range = 10;
    SkinDeformer skin;
    skin.buildWeights(points, 3, bones, indices, 2, 2);
    ASSERT_EQ(skin.influences.count(), 2);
    EXPECT_EQ(skin.influences[0].bone, 3);
    EXPECT_EQ(skin.influences[1].bone, 5);
    // Equidistant: half each. Nearer the first bone: d 0.2 against 2.2, falloff 2.
    EXPECT_NEAR(skin.influences[0].weights[0], 0.5f, 1e-6f);
    const float near = 1 / (0.04f + 1e-6f), far = 1 / (4.84f + 1e-6f);
    EXPECT_NEAR(skin.influences[0].weights[1], near / (near + far), 1e-5f);
    EXPECT_NEAR(skin.influences[0].weights[1] + skin.influences[1].weights[1], 1.0f, 1e-6f);
    // Out of both ranges: every weight 0, and they stay 0 (no division by the zero sum).
    EXPECT_EQ(skin.influences[0].weights[2], 0.0f);
    EXPECT_EQ(skin.influences[1].weights[2], 0.0f);

    // Deform: bone 3 still at rest, bone 5 turned 90 degrees about z round the origin.
    Bone rest_bone, turned_bone;
    turned_bone.current.rotateZ(90);
    const Bone* scene_bones[6] = {nullptr, nullptr, nullptr, &rest_bone, nullptr, &turned_bone};
    Point3 mesh[3] = {{1, 0, 0}, {1, 0, 0}, {7, 7, 7}};
    BufferT<Point3> scratch;
    skin.deform(mesh, 3, scene_bones, 6, scratch);
    expect_point(mesh[0], 0.5f, 0.5f, 0);  // halfway between unmoved and turned
    const float w = skin.influences[0].weights[1];
    expect_point(mesh[1], w, 1 - w, 0);
    expect_point(mesh[2], 0, 0, 0);  // no weights: pulled by nothing

    // A bone whose rest pose is its current pose moves nothing; the scratch buffer is
    // reused from the first frame on.
    Bone posed;
    posed.current.translate(0, 0, -2);
    posed.current.rotateX(30);
    posed.rest_inverse = posed.current;
    ASSERT_TRUE(posed.rest_inverse.invert());
    const Bone* posed_bones[6] = {nullptr, nullptr, nullptr, &posed, nullptr, &posed};
    Point3 again[3] = {{1, 2, 3}, {-4, 5, 6}, {0, 0, 0}};
    const Point3* block = scratch.data();
    skin.deform(again, 2, posed_bones, 6, scratch);
    expect_point(again[0], 1, 2, 3);
    expect_point(again[1], -4, 5, 6);
    EXPECT_EQ(scratch.data(), block);
    // Influences naming bones the scene does not have are skipped.
    Point3 lone[1] = {{1, 1, 1}};
    skin.deform(lone, 1, posed_bones, 4, scratch);
    expect_point(lone[0], 0.5f, 0.5f, 0.5f);
}

TEST(MorphDeformer, AmountBlendsThroughTheTargetsInOrder) {
    BufferT<Point3> t0, t1, t2;
    t0.append({10, 0, 0});
    t1.append({10, 20, 0});
    t2.append({10, 20, 40});
    const BufferT<Point3>* targets[3] = {&t0, &t1, &t2};
    struct Case {
        float amount;
        int32_t target_count;
        Point3 expected;
    } cases[] = {
        {1.5f, 3, {10, 10, 0}},     // halfway between targets 0 and 1
        {0.25f, 3, {2.5f, 0, 0}},   // from the mesh toward target 0
        {1.0f, 3, {10, 0, 0}},      // target 0 reached from both sides
        {2.5f, 3, {10, 20, 20}},    // halfway between targets 1 and 2
        {4.0f, 3, {10, 20, 80}},    // beyond the last: the last pair extrapolates
        {-0.5f, 3, {-5, 0, 0}},     // negative: away from target 0
        {2.0f, 1, {20, 0, 0}},      // one target: the amount is the factor
        {0.5f, 0, {0, 0, 0}},       // no targets: unchanged
    };
    for (const Case& c : cases) {
        MorphDeformer morph;
        morph.amount.channels[0].value = c.amount;
        Point3 points[1] = {{0, 0, 0}};
        morph.apply(points, 1, targets, c.target_count, 0.0f);
        SCOPED_TRACE(c.amount);
        expect_point(points[0], c.expected.x, c.expected.y, c.expected.z);
    }
    // A target with fewer points than the mesh leaves the rest as they are.
    MorphDeformer morph;
    morph.amount.channels[0].value = 0.5f;
    Point3 two[2] = {{0, 0, 0}, {3, 3, 3}};
    morph.apply(two, 2, targets, 3, 0.0f);
    expect_point(two[0], 5, 0, 0);
    expect_point(two[1], 3, 3, 3);
}
