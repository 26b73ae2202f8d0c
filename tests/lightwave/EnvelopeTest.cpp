#include <gtest/gtest.h>

#include "lightwave/Envelope.h"

using vexcode::Envelope;
using vexcode::EnvelopeKey;

TEST(Envelope, RecordsScaleCompareAndGroup) {
    Envelope e(2.0f);
    EXPECT_EQ(e.pre, Envelope::kConstant);
    EXPECT_EQ(e.post, Envelope::kConstant);
    EXPECT_EQ(e.cached_key, -1);
    EnvelopeKey k;
    k.value = 3.0f;
    k.time = 1.0f;
    e.appendKey(k);
    k.value = -1.0f;
    k.time = 2.0f;
    e.appendKey(k);

    Envelope copy = e;
    EXPECT_TRUE(copy == e);
    copy.post = Envelope::kRepeat;
    EXPECT_FALSE(copy == e);
    copy = e;
    copy.keys[1].p3 = 0.5f;
    EXPECT_FALSE(copy == e);

    e.scale(0.5f);
    EXPECT_EQ(e.value, 1.0f);
    EXPECT_EQ(e.keys[0].value, 1.5f);
    EXPECT_EQ(e.keys[1].value, -0.5f);
    EXPECT_EQ(e.keys[1].time, 2.0f);

    vexcode::MotionEnvelope motion;
    EXPECT_EQ(motion.channelCount(), 9);
    EXPECT_EQ(motion.channel(5)->value, 0.0f);
    EXPECT_EQ(motion.channel(6)->value, 1.0f);
    EXPECT_EQ(motion.channel(9), nullptr);
    vexcode::ColorEnvelope color(0.1f, 0.2f, 0.3f);
    const vexcode::EnvelopeGroup& g = color;
    EXPECT_EQ(g.channelCount(), 3);
    EXPECT_EQ(g.channel(2)->value, 0.3f);
    EXPECT_EQ(vexcode::ScalarEnvelope(4.0f).channel(0)->value, 4.0f);
}
