// Envelope evaluation against values from an independent double-precision computation
// of the LightWave key shapes and behaviours (written apart from this code; the
// constants below are its output), plus cases small enough to check by hand.

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>

#include "lightwave/Envelope.h"

using vexcode::Envelope;
using vexcode::EnvelopeKey;

namespace {

Envelope make(std::initializer_list<EnvelopeKey> keys, int16_t pre = Envelope::kConstant,
              int16_t post = Envelope::kConstant) {
    Envelope e;
    for (const EnvelopeKey& k : keys) e.appendKey(k);
    e.pre = pre;
    e.post = post;
    return e;
}

EnvelopeKey key(float time, float value, int32_t shape = EnvelopeKey::kTCB, float p0 = 0, float p1 = 0, float p2 = 0,
                float p3 = 0) {
    EnvelopeKey k;
    k.time = time;
    k.value = value;
    k.shape = shape;
    k.p0 = p0;
    k.p1 = p1;
    k.p2 = p2;
    k.p3 = p3;
    return k;
}

// Every shape: TCB with tension, continuity and bias; Hermite and Bezier tangents; Linear;
// Stepped; 2D Bezier; and a mix where each shape's tangent feeds its neighbours.
std::map<std::string, Envelope> shape_sets() {
    using K = EnvelopeKey;
    return {
        {"tcb", make({key(0, 0), key(1, 2, K::kTCB, 0.5f, -0.3f, 0.2f), key(3, 1, K::kTCB, -0.2f, 0.4f, -0.6f),
                      key(4, 5)})},
        {"hermite", make({key(0, 1, K::kHermite, 0, 0.5f), key(2, 3, K::kHermite, -1, 2),
                          key(3, 0, K::kBezier, 4, -2), key(5, 2, K::kHermite, 1, 0)})},
        {"linear", make({key(0, 0, K::kLinear), key(1, 4, K::kLinear), key(3, -2, K::kLinear), key(4, 0)})},
        {"stepped", make({key(0, 1, K::kStepped), key(1, 3, K::kStepped), key(2, -1, K::kStepped)})},
        {"bez2", make({key(0, 0, K::kBezier2D, 0, 0, 0.5f, 1.5f), key(2, 3, K::kBezier2D, -0.8f, -0.5f, 0.3f, 0.2f),
                       key(3, 1, K::kBezier2D, -0.2f, 0.4f, 0, 0)})},
        {"mixed", make({key(0, 0), key(1, 1, K::kLinear), key(2, 3, K::kBezier2D, -0.3f, 0.5f, 0.4f, 0.1f),
                        key(3, 2, K::kTCB, 0.2f, 0.1f, -0.1f)})},
    };
}

}  // namespace

TEST(EnvelopeEvaluate, NoKeysGiveTheDefaultAndOneKeyItsValue) {
    vexcode::MotionEnvelope motion;
    float scale[3];
    motion.scale(12.0f, scale);
    EXPECT_EQ(scale[0], 1.0f);
    EXPECT_EQ(scale[2], 1.0f);
    EXPECT_EQ(Envelope(0.25f).evaluate(-3.0f), 0.25f);

    for (int16_t behaviour = Envelope::kReset; behaviour <= Envelope::kLinear; ++behaviour) {
        Envelope one = make({key(2, 7)}, behaviour, behaviour);
        for (float t : {-5.0f, 2.0f, 9.0f}) EXPECT_EQ(one.evaluate(t), 7.0f) << "behaviour " << behaviour;
    }
}

TEST(EnvelopeEvaluate, EveryShapeMatchesTheReference) {
    struct Row {
        const char* set;
        float time;
        float expected;
    } rows[] = {
        {"tcb", 0.0f, 0.0f},          {"tcb", 0.25f, 0.57375f},      {"tcb", 0.5f, 1.196667f},
        {"tcb", 1.0f, 2.0f},          {"tcb", 1.7f, 1.194333f},      {"tcb", 2.4f, 0.203968f},
        {"tcb", 3.0f, 1.0f},          {"tcb", 3.5f, 2.664f},         {"tcb", 3.9f, 4.575808f},
        {"tcb", 4.0f, 5.0f},          {"hermite", 0.0f, 1.0f},       {"hermite", 0.5f, 1.414062f},
        {"hermite", 1.5f, 2.804688f}, {"hermite", 2.0f, 3.0f},       {"hermite", 2.5f, 1.416667f},
        {"hermite", 3.0f, 0.0f},      {"hermite", 4.2f, 1.024f},     {"hermite", 5.0f, 2.0f},
        {"linear", 0.5f, 2.0f},       {"linear", 1.0f, 4.0f},        {"linear", 2.0f, 1.0f},
        {"linear", 3.5f, -1.416667f}, {"stepped", 0.5f, 1.0f},       {"stepped", 1.0f, 3.0f},
        {"stepped", 1.5f, 3.0f},      {"stepped", 2.0f, -1.0f},      {"bez2", 0.3f, 0.7871441f},
        {"bez2", 1.0f, 2.035162f},    {"bez2", 1.9f, 2.934534f},     {"bez2", 2.5f, 2.318511f},
        {"bez2", 2.9f, 1.240282f},    {"mixed", 0.5f, 0.5f},         {"mixed", 1.5f, 2.146264f},
        {"mixed", 2.5f, 2.61225f},
    };
    std::map<std::string, Envelope> sets = shape_sets();
    for (const Row& r : rows) {
        // The 2D Bezier's bisection stops within 0.0001 s of the time, so its values
        // carry that much slack times the curve's slope.
        const float tol = std::string(r.set) == "bez2" || std::string(r.set) == "mixed" ? 2e-3f : 2e-5f;
        EXPECT_NEAR(sets[r.set].evaluate(r.time), r.expected, tol) << r.set << " at " << r.time;
    }
    // The same rows backwards: the cached interval steps back correctly.
    sets = shape_sets();
    for (int i = int(std::size(rows)) - 1; i >= 0; --i) {
        const Row& r = rows[i];
        const float tol = std::string(r.set) == "bez2" || std::string(r.set) == "mixed" ? 2e-3f : 2e-5f;
        EXPECT_NEAR(sets[r.set].evaluate(r.time), r.expected, tol) << r.set << " at " << r.time << " backwards";
    }
}

TEST(EnvelopeEvaluate, PreAndPostBehaviours) {
    // The TCB set spans 0 ... 4 s; the Hermite set is moved to span 1 ... 6 s so the
    // wrapping is seen with a first key away from 0.
    struct Row {
        int16_t behaviour;
        float time;
        float tcb;
        float shifted;
    } rows[] = {
        {Envelope::kReset, -2.5f, 0.0f, 0.0f},
        {Envelope::kReset, 9.25f, 0.0f, 0.0f},
        {Envelope::kConstant, -2.5f, 0.0f, 1.0f},
        {Envelope::kConstant, 9.25f, 5.0f, 2.0f},
        {Envelope::kRepeat, -2.5f, 1.54675f, 2.804688f},
        {Envelope::kRepeat, -0.5f, 2.664f, 0.078125f},
        {Envelope::kRepeat, 9.25f, 1.882073f, -0.05533854f},
        {Envelope::kOscillate, -2.5f, 0.18525f, 0.078125f},
        {Envelope::kOscillate, -0.5f, 1.196667f, 2.804688f},
        {Envelope::kOscillate, 9.25f, 1.882073f, 2.984701f},
        {Envelope::kOffsetRepeat, -2.5f, -3.45325f, 1.804688f},
        {Envelope::kOffsetRepeat, -0.5f, -2.336f, -0.921875f},
        {Envelope::kOffsetRepeat, 9.25f, 11.88207f, 0.9446615f},
        {Envelope::kLinear, -2.5f, -5.0f, 0.125f},
        {Envelope::kLinear, -0.5f, -1.0f, 0.625f},
        {Envelope::kLinear, 9.25f, 26.0f, 3.625f},
    };
    for (const Row& r : rows) {
        Envelope tcb = shape_sets()["tcb"];
        Envelope shifted = shape_sets()["hermite"];
        for (EnvelopeKey& k : shifted.keys) k.time += 1.0f;
        tcb.pre = tcb.post = shifted.pre = shifted.post = r.behaviour;
        EXPECT_NEAR(tcb.evaluate(r.time), r.tcb, 2e-5f) << "behaviour " << r.behaviour << " at " << r.time;
        EXPECT_NEAR(shifted.evaluate(r.time), r.shifted, 2e-5f)
            << "behaviour " << r.behaviour << " at " << r.time << " (keys from 1 s)";
    }
}

TEST(EnvelopeEvaluate, WrappingByHand) {
    // Keys 0 s = 0 and 2 s = 4: Repeat at 5 s is the value at 1 s; Offset Repeat adds
    // one rise of 4 per whole period after the first key (two periods at 5 s).
    Envelope e = make({key(0, 0, EnvelopeKey::kLinear), key(2, 4, EnvelopeKey::kLinear)}, Envelope::kRepeat,
                      Envelope::kRepeat);
    EXPECT_FLOAT_EQ(e.evaluate(1.0f), 2.0f);
    EXPECT_FLOAT_EQ(e.evaluate(5.0f), 2.0f);
    e.post = e.pre = Envelope::kOffsetRepeat;
    EXPECT_FLOAT_EQ(e.evaluate(5.0f), 2.0f + 8.0f);
    EXPECT_FLOAT_EQ(e.evaluate(-1.0f), 2.0f - 4.0f);
    // Exactly on a key time across wrapping: the key's value (plus the offset).
    EXPECT_EQ(e.evaluate(4.0f), 8.0f);
    EXPECT_EQ(e.evaluate(6.0f), 12.0f);
    e.post = e.pre = Envelope::kRepeat;
    EXPECT_EQ(e.evaluate(6.0f), 0.0f);
    // Oscillate runs every other period backwards.
    e.post = e.pre = Envelope::kOscillate;
    EXPECT_FLOAT_EQ(e.evaluate(2.5f), 3.0f);
    EXPECT_FLOAT_EQ(e.evaluate(-0.5f), 1.0f);
    // All keys at one time: wrapping lands on that time.
    Envelope flat = make({key(3, 1), key(3, 2)}, Envelope::kRepeat, Envelope::kOffsetRepeat);
    EXPECT_TRUE(std::isfinite(flat.evaluate(0.0f)));
    EXPECT_TRUE(std::isfinite(flat.evaluate(10.0f)));
    // A time far outside the keys and non-finite times give a number or NaN, never a
    // crash or a hang.
    e.post = e.pre = Envelope::kOffsetRepeat;
    EXPECT_TRUE(std::isfinite(e.evaluate(3.0e30f)));
    (void)e.evaluate(INFINITY);
    (void)e.evaluate(NAN);
    EXPECT_FLOAT_EQ(e.evaluate(5.0f), 10.0f);
}

TEST(EnvelopeEvaluate, Bezier2DTangentsBelowTheThresholdAreMultiplied) {
    // A 2D Bezier key before a TCB key gives the TCB blend an outgoing tangent of
    // p3 x (interval), divided by p2 unless |p2| <= 0.00001, then times 100000.
    // At u = 0.5 the blend is 0.125 x outgoing here (both values 0).
    struct Row {
        float p2;
        float expected;
    } rows[] = {{0.0f, 0.125f}, {0.000005f, 0.125f}, {-0.00001f, 0.125f}, {0.5f, 0.125f * 2e-5f}};
    for (const Row& r : rows) {
        Envelope e = make({key(0, 0, EnvelopeKey::kBezier2D, 0, 0, r.p2, 1e-5f), key(1, 0)});
        EXPECT_NEAR(e.evaluate(0.5f), r.expected, 1e-6f) << "p2 " << r.p2;
    }
    // The incoming side: a 2D Bezier last key with p0 = 0 feeds the Linear post
    // behaviour a slope of p1 x 100000.
    Envelope e = make({key(0, 0), key(1, 0, EnvelopeKey::kBezier2D, 0, 1e-5f)}, Envelope::kConstant, Envelope::kLinear);
    EXPECT_NEAR(e.evaluate(2.0f), 1.0f, 1e-5f);
    // A 2D Bezier segment that folds back in time still returns.
    Envelope folded =
        make({key(0, 0, EnvelopeKey::kBezier2D, 0, 0, 5.0f, 1.0f), key(1, 1, EnvelopeKey::kBezier2D, -5.0f, 0)});
    EXPECT_TRUE(std::isfinite(folded.evaluate(0.5f)));
}

TEST(EnvelopeEvaluate, CachedKeyIndexFollowsTheTime) {
    Envelope e = shape_sets()["tcb"];
    struct Step {
        float time;
        int32_t cached;
    } steps[] = {{0.5f, 0}, {3.5f, 2}, {3.0f, 1}, {1.0f, 0}, {2.0f, 1}, {4.0f, 2}, {0.0f, 0}};
    for (const Step& s : steps) {
        e.evaluate(s.time);
        EXPECT_EQ(e.cached_key, s.cached) << "at " << s.time;
    }
    // Keys removed after an evaluation: the stale index is not used.
    e.evaluate(3.5f);
    e.keys.reserve(2);
    EXPECT_FLOAT_EQ(e.evaluate(1.0f), 2.0f);
    EXPECT_EQ(e.cached_key, 0);
}
