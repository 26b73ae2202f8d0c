#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "model/AnimCurveC.h"
#include "model/FileRefKeyC.h"
#include "model/ValueKeyC.h"

// The controller's evaluation is compared bit for bit with a second, deliberately plain
// transcription of the interpolation rules written here: keys as structs, every step in
// float32 in the written order. Times stay well inside +-2^24, where a time converts to
// float exactly.

namespace {

struct RefKey {
    int32_t time = 0;
    uint32_t flags = 2;
    float value[4] = {};
    float tin[4] = {};
    float tout[4] = {};
    float ease_in = 0, ease_out = 0, tension = 0, continuity = 0, bias = 0;
};

struct RefCurve {
    std::vector<RefKey> keys;
    int before = 1, after = 1, channels = 1;
};

bool smooth(const RefKey& k) { return (k.flags & 4) != 0; }

void ref_tcb(RefCurve& c, int ip, int ic, int in) {
    RefKey& key = c.keys[ic];
    float tp = float(c.keys[ip].time), tc = float(key.time), tn = float(c.keys[in].time);
    float first = float(c.keys.front().time), last = float(c.keys.back().time);
    if (tn <= tp) tn = tn + (last - first);
    if (tp >= tc) tp = tp + (first - last);
    float k = 1.0f / ((tn - tp) * 0.5f);
    float dA = (tc - tp) * k;
    float dB = (tn - tc) * k;
    float C = key.continuity, B = key.bias, T = key.tension;
    float absC = std::fabs(C);
    float aA = dA + absC;
    aA = aA - absC * dA;
    float aB = dB + absC;
    aB = aB - absC * dB;
    float h = (1.0f - T) * 0.5f;
    float w1 = h * (1.0f - C);
    w1 = w1 * (1.0f + B);
    w1 = w1 * aA;
    float w2 = h * (1.0f + C);
    w2 = w2 * (1.0f - B);
    w2 = w2 * aA;
    float w3 = h * (1.0f + C);
    w3 = w3 * (1.0f + B);
    w3 = w3 * aB;
    float w4 = h * (1.0f - C);
    w4 = w4 * (1.0f - B);
    w4 = w4 * aB;
    for (int ch = 0; ch < c.channels; ++ch) {
        float D1 = key.value[ch] - c.keys[ip].value[ch];
        float D2 = c.keys[in].value[ch] - key.value[ch];
        float a = w1 * D1;
        float b = w2 * D2;
        key.tin[ch] = a + b;
        a = w3 * D1;
        b = w4 * D2;
        key.tout[ch] = a + b;
    }
}

void ref_prepare(RefCurve& c) {
    int count = int(c.keys.size());
    if (count < 2) return;
    auto& K = c.keys;
    if (count == 2 && smooth(K[0]) && smooth(K[1])) {
        for (int ch = 0; ch < c.channels; ++ch) {
            float D = K[1].value[ch] - K[0].value[ch];
            K[0].tout[ch] = D * (1.0f - K[0].tension);
            K[1].tin[ch] = D * (1.0f - K[1].tension);
        }
        return;
    }
    for (int i = 1; i <= count - 2; ++i)
        if (smooth(K[i])) ref_tcb(c, i - 1, i, i + 1);
    for (int i = 0; i <= count - 2; ++i)
        if (!smooth(K[i]) && smooth(K[i + 1]))
            for (int ch = 0; ch < c.channels; ++ch) {
                float f = (1.0f - K[i].tension) / 2.0f;
                float g = 3.0f * (K[i + 1].value[ch] - K[i].value[ch]);
                K[i].tout[ch] = f * (g - K[i + 1].tin[ch]);
            }
    if (smooth(K[0])) {
        if (c.before == 3)
            ref_tcb(c, count - 2, 0, 1);
        else
            for (int ch = 0; ch < c.channels; ++ch) {
                float f = (1.0f - K[0].tension) / 2.0f;
                float g = 3.0f * (K[1].value[ch] - K[0].value[ch]);
                K[0].tout[ch] = f * (g - K[1].tin[ch]);
            }
    }
    for (int i = 1; i <= count - 1; ++i)
        if (!smooth(K[i]) && smooth(K[i - 1]))
            for (int ch = 0; ch < c.channels; ++ch) {
                float f = (1.0f - K[i].tension) / 2.0f;
                float g = 3.0f * (K[i].value[ch] - K[i - 1].value[ch]);
                K[i].tin[ch] = f * (g - K[i - 1].tout[ch]);
            }
    int L = count - 1;
    if (smooth(K[L])) {
        if (c.after == 3)
            ref_tcb(c, L - 1, L, 1);
        else
            for (int ch = 0; ch < c.channels; ++ch) {
                float f = (1.0f - K[L].tension) / 2.0f;
                float g = 3.0f * (K[L].value[ch] - K[L - 1].value[ch]);
                K[L].tin[ch] = f * (g - K[L - 1].tout[ch]);
            }
    }
}

float ref_ease(float u, float a, float b) {
    if (u == 0.0f || u == 1.0f) return u;
    float d = a + b;
    if (d > 1.0f) {
        float r = 1.0f / d;
        a = a * r;
        b = b * r;
    }
    if (d == 0.0f) return u;
    float g = 1.0f / ((2.0f - a) - b);
    if (u < a) {
        float u2 = u * u;
        return (g * u2) / a;
    }
    if (u < 1.0f - b) return g * ((2.0f * u) - a);
    float v = 1.0f - u;
    float v2 = v * v;
    return 1.0f - (g * v2) / b;
}

void ref_eval(const RefCurve& c, int32_t time, float* out) {
    const auto& K = c.keys;
    auto take = [&](const RefKey& k) {
        for (int ch = 0; ch < c.channels; ++ch) out[ch] = k.value[ch];
    };
    if (K.empty()) {
        for (int ch = 0; ch < c.channels; ++ch) out[ch] = 0;
        return;
    }
    if (K.size() == 1) return take(K[0]);
    int32_t t = time;
    int32_t first = K.front().time, last = K.back().time;
    if (t < first) {
        if (c.before == 2 || c.before == 3)
            t = last + (t - first) % (last - first);
        else
            return take(K.front());
    } else if (t >= last) {
        if (c.after == 2 || c.after == 3)
            t = first + (t - first) % (last - first);
        else
            return take(K.back());
    }
    if (K.front().time >= t) return take(K.front());
    if (K.back().time <= t) return take(K.back());
    size_t i = 1;
    while (!(K[i].time > t)) ++i;
    const RefKey& P = K[i - 1];
    const RefKey& N = K[i];
    if (P.flags & 8) return take(P);
    float u = (float(t) - float(P.time)) / (float(N.time) - float(P.time));
    float s = ref_ease(u, P.ease_out, N.ease_in);
    if ((P.flags & 2) && (N.flags & (2 | 8))) {
        for (int ch = 0; ch < c.channels; ++ch) out[ch] = P.value[ch] + (N.value[ch] - P.value[ch]) * s;
        return;
    }
    float s2 = s * s, s3 = s * s * s;
    float h1 = (2 * s3 - 3 * s2) + 1;
    float h2 = 3 * s2 - 2 * s3;
    float h3 = (s3 - 2 * s2) + s;
    float h4 = s3 - s2;
    for (int ch = 0; ch < c.channels; ++ch) {
        float v = h1 * P.value[ch];
        v = v + h2 * N.value[ch];
        v = v + h3 * P.tout[ch];
        v = v + h4 * N.tin[ch];
        out[ch] = v;
    }
}

// The same keys as a controller of the model.
AnimCurveC* build(const RefCurve& r) {
    static const int32_t kTypeOfChannels[] = {0, AnimCurveC::kFloat, AnimCurveC::kVector2, AnimCurveC::kVector3,
                                              AnimCurveC::kColor};
    auto* curve = new AnimCurveC(kTypeOfChannels[r.channels]);
    curve->set_before_mode(r.before);
    curve->set_after_mode(r.after);
    for (const RefKey& k : r.keys) {
        auto* key = new ValueKeyC(r.channels);
        key->set_time(k.time);
        key->set_flags(k.flags);
        key->set_value(k.value);
        key->set_ease_in(k.ease_in);
        key->set_ease_out(k.ease_out);
        key->set_tension(k.tension);
        key->set_continuity(k.continuity);
        key->set_bias(k.bias);
        curve->append_key(key);
    }
    curve->sort_keys();
    curve->prepare();
    return curve;
}

struct CurveDeleter {
    void operator()(AnimCurveC* c) const { c->release(); }
};
using CurvePtr = std::unique_ptr<AnimCurveC, CurveDeleter>;

RefKey key(int32_t time, float value, uint32_t flags = 2) {
    RefKey k;
    k.time = time;
    k.value[0] = value;
    k.flags = flags;
    return k;
}

float eval1(AnimCurveC& c, int32_t t) { return c.evaluate_float(t); }

}  // namespace

TEST(AnimCurve, HandCheckedValues) {
    // Two linear keys: 0 -> 0 and 100 -> 10.
    RefCurve lin;
    lin.keys = {key(0, 0), key(100, 10)};
    CurvePtr c(build(lin));
    EXPECT_EQ(eval1(*c, 25), 2.5f);
    EXPECT_EQ(eval1(*c, 0), 0.0f);
    EXPECT_EQ(eval1(*c, 100), 10.0f);
    EXPECT_EQ(eval1(*c, -10), 0.0f);   // before mode 1 holds the first value
    EXPECT_EQ(eval1(*c, 1000), 10.0f);  // after mode 1 holds the last value
    c->set_after_mode(AnimCurveC::kRepeat);
    EXPECT_EQ(eval1(*c, 150), 5.0f);
    EXPECT_EQ(eval1(*c, 100), 0.0f);  // the seam: the repeated range starts again at the first key
    c->set_before_mode(AnimCurveC::kRepeat);
    EXPECT_EQ(eval1(*c, -25), 7.5f);
    EXPECT_EQ(eval1(*c, -100), 10.0f);  // a whole period before lands on the last key

    // A hold key keeps its value up to the next key.
    RefCurve hold;
    hold.keys = {key(0, 1, 8), key(10, 5)};
    c.reset(build(hold));
    for (int t : {0, 1, 5, 9}) EXPECT_EQ(eval1(*c, t), 1.0f) << t;
    EXPECT_EQ(eval1(*c, 10), 5.0f);

    // Ease 0.5 out of the first key and 0.5 into the second.
    RefCurve eased;
    eased.keys = {key(0, 0), key(100, 1)};
    eased.keys[0].ease_out = 0.5f;
    eased.keys[1].ease_in = 0.5f;
    c.reset(build(eased));
    EXPECT_EQ(eval1(*c, 50), 0.5f);
    EXPECT_EQ(eval1(*c, 25), 0.125f);
    EXPECT_EQ(eval1(*c, 75), 0.875f);

    // Eases that sum to more than 1 are scaled to sum to 1: 1.5 and 0.5 act as 0.75 and
    // 0.25; u = 0.5 lies in the accelerating part, where s = g u^2 / a with g = 1.
    eased.keys[0].ease_out = 1.5f;
    eased.keys[1].ease_in = 0.5f;
    c.reset(build(eased));
    EXPECT_NEAR(eval1(*c, 50), 1.0 / 3.0, 1e-7);

    // Two smooth keys without tension: tangents equal the difference, and the Hermite
    // blend of 0 -> 1 is the straight line.
    RefCurve two;
    two.keys = {key(0, 0, 4), key(100, 1, 4)};
    c.reset(build(two));
    auto* k0 = static_cast<ValueKeyC*>(c->key_at(0));
    auto* k1 = static_cast<ValueKeyC*>(c->key_at(1));
    EXPECT_EQ(k0->out_tangents()[0], 1.0f);
    EXPECT_EQ(k1->in_tangents()[0], 1.0f);
    EXPECT_EQ(eval1(*c, 25), 0.25f);
    EXPECT_EQ(eval1(*c, 50), 0.5f);

    // A smooth peak between two linear keys: TCB tangents of 0 at the top, one-sided
    // tangents at the ends ((1 - 0) / 2 * (3 * 10 - 0) = 15).
    RefCurve peak;
    peak.keys = {key(0, 0), key(10, 10, 4), key(20, 0)};
    c.reset(build(peak));
    EXPECT_EQ(static_cast<ValueKeyC*>(c->key_at(1))->in_tangents()[0], 0.0f);
    EXPECT_EQ(static_cast<ValueKeyC*>(c->key_at(1))->out_tangents()[0], 0.0f);
    EXPECT_EQ(static_cast<ValueKeyC*>(c->key_at(0))->out_tangents()[0], 15.0f);
    EXPECT_EQ(static_cast<ValueKeyC*>(c->key_at(2))->in_tangents()[0], -15.0f);
    // s = 0.5: h1 = 0.5, h2 = 0.5, h3 = 0.125, h4 = -0.125: 0 + 5 + 1.875 + 0.
    EXPECT_EQ(eval1(*c, 5), 6.875f);
}

// Mode 3 repeats the key range with tangents that continue across the seam: the first
// key's come from the key before the last (and key 1), the last key's from the key
// before it and key 1. Keys (0, 0), (10, 8), (20, 2), (40, 0), all smooth, no tension,
// continuity or bias. Worked by hand:
//   key 1: neighbours 0 and 20, dA = dB = 1, weights 0.5: tangents 0.5*8 + 0.5*(-6) = 1
//   key 2: neighbours 10 and 40, dA = 2/3, dB = 4/3: in (-6 - 2)/3 = -8/3, out -16/3
//   key 0: neighbours key 2 (20 - 40 = -20) and key 1 (10; it also moves on by 40, as
//          tn <= tp before tp moves, so 50): k = 1/35, dA = 4/7, dB = 10/7, D1 = -2,
//          D2 = 8: in 2/7 * 6 = 12/7, out 5/7 * 6 = 30/7
//   key 3: neighbours key 2 (20) and key 1 (10 + 40 = 50): dA = 4/3, dB = 2/3, D1 = -2,
//          D2 = 8: in 2/3 * 6 = 4, out 1/3 * 6 = 2
// At 45 (and -35) the time wraps to 5: s = 0.5, h = 0.5, 0.5, 0.125, -0.125, so
// 0.5 * 8 + 0.125 * 30/7 - 0.125 * 1 = 4.4107142857. At 75 it wraps to 35: s = 0.75,
// h = 0.15625, 0.84375, 0.046875, -0.140625, so 0.3125 - 0.25 - 0.5625 = -0.5.
TEST(AnimCurve, ModeThreeAcrossTheSeamByHand) {
    RefCurve loop;
    loop.before = loop.after = 3;
    loop.keys = {key(0, 0, 4), key(10, 8, 4), key(20, 2, 4), key(40, 0, 4)};
    CurvePtr c(build(loop));
    auto tangents = [&](int i) {
        auto* k = static_cast<ValueKeyC*>(c->key_at(i));
        return std::array<double, 2>{k->in_tangents()[0], k->out_tangents()[0]};
    };
    const double expected[4][2] = {{12.0 / 7, 30.0 / 7}, {1, 1}, {-8.0 / 3, -16.0 / 3}, {4, 2}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(tangents(i)[0], expected[i][0], 1e-5) << "key " << i;
        EXPECT_NEAR(tangents(i)[1], expected[i][1], 1e-5) << "key " << i;
    }
    for (int32_t t : {5, 45, -35, 85}) EXPECT_NEAR(eval1(*c, t), 4.4107142857, 1e-5) << t;
    for (int32_t t : {35, 75, -5}) EXPECT_NEAR(eval1(*c, t), -0.5, 1e-5) << t;
}

TEST(AnimCurve, EmptyAndSingleKeyAndEqualTimes) {
    CurvePtr c(new AnimCurveC(AnimCurveC::kVector2));
    Vec2C v{7, 7};
    c->evaluate_vec2(5, v);
    EXPECT_EQ(v, (Vec2C{0, 0}));
    EXPECT_EQ(c->first_key_time(), 0);
    EXPECT_EQ(c->last_key_time(), 0);

    RefCurve one;
    one.channels = 2;
    one.keys = {key(40, 3)};
    one.keys[0].value[1] = 4;
    c.reset(build(one));
    for (int t : {-1000, 40, 1000}) {
        c->evaluate_vec2(t, v);
        EXPECT_EQ(v, (Vec2C{3, 4})) << t;
    }

    // Keys that all share one time cannot repeat; the ends hold instead of dividing by
    // a zero-length range.
    RefCurve same;
    same.before = same.after = 2;
    same.keys = {key(50, 1), key(50, 2, 4), key(50, 3)};
    c.reset(build(same));
    EXPECT_EQ(eval1(*c, 0), 1.0f);
    EXPECT_EQ(eval1(*c, 50), 3.0f);
    EXPECT_EQ(eval1(*c, 99), 3.0f);

    // Times at the ends of the int32 range wrap without overflow although the key range
    // (4e9 ticks) is wider than int32: INT32_MIN lands 3852516352 ticks after the first
    // key, INT32_MAX 147483647 after it; the value climbs 4 over the range.
    RefCurve wide;
    wide.before = wide.after = 2;
    wide.keys = {key(-2000000000, 0), key(2000000000, 4)};
    c.reset(build(wide));
    const struct {
        int32_t t;
        double value;
    } wrapped[] = {{INT32_MIN, 3.852516352}, {INT32_MIN + 1, 3.852516356}, {INT32_MAX, 0.147483647}};
    for (const auto& w : wrapped) EXPECT_NEAR(eval1(*c, w.t), w.value, 1e-6) << w.t;
}

// Random keys, flags, eases, TCB settings and modes against the reference, bit for bit.
TEST(AnimCurve, MatchesReferenceBitForBit) {
    std::mt19937 rng(20240611);
    auto uniform = [&](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); };
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    const uint32_t kFlagChoices[] = {2, 4, 8, 2 | 4, 2 | 8, 0, 4 | 8};
    int compared = 0;
    for (int trial = 0; trial < 600; ++trial) {
        RefCurve r;
        r.channels = pick(1, 4);
        r.before = pick(0, 3);
        r.after = pick(0, 3);
        int count = pick(2, 8);
        int32_t t = pick(-500, 500);
        for (int i = 0; i < count; ++i) {
            RefKey k;
            k.time = t;
            t += pick(1, 40);
            k.flags = kFlagChoices[pick(0, 6)];
            for (int ch = 0; ch < r.channels; ++ch) k.value[ch] = uniform(-100, 100);
            if (pick(0, 2) == 0) {
                k.ease_in = uniform(0, 0.9f);
                k.ease_out = uniform(0, 0.9f);
            }
            k.tension = uniform(-1, 1);
            k.continuity = uniform(-1, 1);
            k.bias = uniform(-1, 1);
            r.keys.push_back(k);
        }
        CurvePtr c(build(r));
        ref_prepare(r);
        // Tangents first: the one-sided rules read neighbours' tangents as computed so far.
        for (int i = 0; i < count; ++i) {
            auto* k = static_cast<ValueKeyC*>(c->key_at(i));
            for (int ch = 0; ch < r.channels; ++ch) {
                ASSERT_EQ(std::bit_cast<uint32_t>(k->in_tangents()[ch]), std::bit_cast<uint32_t>(r.keys[i].tin[ch]))
                    << "trial " << trial << " key " << i;
                ASSERT_EQ(std::bit_cast<uint32_t>(k->out_tangents()[ch]), std::bit_cast<uint32_t>(r.keys[i].tout[ch]))
                    << "trial " << trial << " key " << i;
            }
        }
        int32_t first = r.keys.front().time, last = r.keys.back().time, span = last - first;
        for (int32_t q = first - 2 * span - 3; q <= last + 2 * span + 3; q += pick(1, 3)) {
            float want[4] = {}, got[4] = {};
            ref_eval(r, q, want);
            c->evaluate_raw(q, got);
            for (int ch = 0; ch < r.channels; ++ch)
                ASSERT_EQ(std::bit_cast<uint32_t>(got[ch]), std::bit_cast<uint32_t>(want[ch]))
                    << "trial " << trial << " t " << q << " channel " << ch << ": " << got[ch] << " vs " << want[ch];
            ++compared;
        }
    }
    EXPECT_GT(compared, 10000);
}

// Keys with equal times, inner keys next to them, and the wrapped neighbours of modes 3.
TEST(AnimCurve, SeamTangentsMatchReference) {
    struct Case {
        std::vector<int32_t> times;
        int before, after;
    };
    const Case cases[] = {
        {{0, 10, 20}, 3, 3},      {{0, 10, 20, 30}, 3, 1}, {{0, 10, 20, 30}, 1, 3},
        {{0, 0, 10, 20}, 3, 3},   {{0, 10, 10, 20}, 1, 1}, {{0, 10}, 3, 3},
        {{-40, -5, 7, 90}, 3, 3},
    };
    for (const Case& cs : cases) {
        for (uint32_t first_flags : {4u, 2u}) {
            RefCurve r;
            r.before = cs.before;
            r.after = cs.after;
            for (size_t i = 0; i < cs.times.size(); ++i) {
                RefKey k = key(cs.times[i], float(i * i) - 3.0f * float(i), i == 0 ? first_flags : 4u);
                k.tension = 0.25f;
                k.continuity = -0.5f;
                k.bias = 0.125f;
                r.keys.push_back(k);
            }
            CurvePtr c(build(r));
            ref_prepare(r);
            int32_t first = cs.times.front(), last = cs.times.back();
            for (int32_t q = first - 30; q <= last + 30; ++q) {
                float want[1], got[1];
                ref_eval(r, q, want);
                c->evaluate_raw(q, got);
                ASSERT_EQ(std::bit_cast<uint32_t>(got[0]), std::bit_cast<uint32_t>(want[0])) << q;
            }
        }
    }
}

TEST(AnimCurve, AddKeyKeepsTheValueAndPicksKindByType) {
    RefCurve r;
    r.keys = {key(0, 0, 4), key(30, 9, 4), key(100, -3, 4)};
    CurvePtr c(build(r));
    for (int32_t t : {12, 55, 99, 130, -20}) {
        float before = eval1(*c, t);
        AnimKeyC* k = c->add_key(t);
        EXPECT_EQ(k->get_flags(), uint32_t(AnimKeyC::kSmooth));
        EXPECT_EQ(eval1(*c, t), before) << t;
    }
    EXPECT_EQ(c->key_count(), 8);
    for (int i = 1; i < c->key_count(); ++i) EXPECT_LE(c->key_at(i - 1)->get_time(), c->key_at(i)->get_time());

    // Integer controllers add hold keys, so their values change in steps.
    CurvePtr ints(new AnimCurveC(AnimCurveC::kInt));
    static_cast<ValueKeyC*>(ints->add_key(0))->set_value(std::array<float, 1>{2}.data());
    static_cast<ValueKeyC*>(ints->add_key(10))->set_value(std::array<float, 1>{7}.data());
    ints->prepare();
    EXPECT_EQ(ints->key_at(0)->get_flags(), uint32_t(AnimKeyC::kHold));
    EXPECT_EQ(ints->evaluate_int(9), 2);
    EXPECT_EQ(ints->evaluate_int(10), 7);
}

TEST(AnimCurve, FileControllerLocalClocks) {
    int dummy[2];
    auto* fa = reinterpret_cast<FileRefC*>(&dummy[0]);
    auto* fb = reinterpret_cast<FileRefC*>(&dummy[1]);
    CurvePtr c(new AnimCurveC(AnimCurveC::kFile));
    FileRefC* h = nullptr;
    int32_t local = -1;
    c->evaluate_file(10, &h, &local);
    EXPECT_EQ(h, nullptr);
    EXPECT_EQ(local, 0);

    auto* k0 = static_cast<FileRefKeyC*>(c->add_key(0));
    EXPECT_EQ(k0->get_flags(), uint32_t(AnimKeyC::kFileKey));
    EXPECT_EQ(k0->get_time_scale(), 1.0f);
    k0->set_file(fa);
    auto* k1 = static_cast<FileRefKeyC*>(c->add_key(100));
    // A new key takes the handle and scale of the key active where it is added.
    EXPECT_EQ(k1->get_file(), fa);
    k1->set_file(fb);
    k1->set_time_offset(10);
    k1->set_time_scale(2.0f);

    struct Case {
        int32_t t;
        int after;
        FileRefC* handle;
        int32_t local;
    };
    const Case cases[] = {
        {50, 1, fa, 50},    {110, 1, fb, 40},  {100, 1, fb, 20}, {-5, 1, fa, -5},
        {150, 2, fa, 50},   {199, 2, fa, 99},  {200, 2, fa, 0},
    };
    for (const Case& cs : cases) {
        c->set_after_mode(cs.after);
        c->evaluate_file(cs.t, &h, &local);
        EXPECT_EQ(h, cs.handle) << cs.t;
        EXPECT_EQ(local, cs.local) << cs.t;
    }
    // The local clock is float32 scaled and truncated toward zero.
    k1->set_time_scale(0.3f);
    c->set_after_mode(1);
    c->evaluate_file(107, &h, &local);
    EXPECT_EQ(local, 5);  // 17 x 0.3
    k1->set_time_scale(-0.3f);
    c->evaluate_file(107, &h, &local);
    EXPECT_EQ(local, -5);
}

TEST(AnimCurve, MixedKeyKindsEvaluateSafely) {
    // A document can put file keys into a value controller and value keys into a file
    // controller; evaluation reads what each key has and zeros for the rest.
    CurvePtr c(new AnimCurveC(AnimCurveC::kColor));
    auto* v = new ValueKeyC(1);  // fewer channels than the controller
    v->set_value(std::array<float, 1>{5}.data());
    v->set_time(0);
    auto* f = new FileRefKeyC();
    f->set_time(10);
    c->append_key(v);
    c->append_key(f);
    c->prepare();
    RgbaC out;
    c->evaluate_rgba(5, out);
    // Half-way: the Hermite blend of 5 and the file key's zeros, no tangents.
    EXPECT_EQ(out, (RgbaC{2.5f, 0, 0, 0}));
    c->evaluate_rgba(0, out);
    EXPECT_EQ(out, (RgbaC{5, 0, 0, 0}));
    FileRefC* h = reinterpret_cast<FileRefC*>(&out);
    int32_t local = 0;
    c->evaluate_file(3, &h, &local);
    EXPECT_EQ(h, nullptr);
    EXPECT_EQ(local, 3);
}
