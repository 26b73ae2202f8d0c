#pragma once

#include <cstdint>

#include "support/BufferT.h"

namespace vexcode {

// One key of an animated channel. Times are seconds. The meaning of p0 ... p3 depends
// on the shape: TCB tension, continuity, bias; Hermite and Bezier incoming and
// outgoing tangent; 2D Bezier incoming time and value offset, outgoing time and value
// offset. Unused parameters are 0.
struct EnvelopeKey {
    enum Shape : int32_t { kTCB = 0, kHermite = 1, kBezier = 2, kLinear = 3, kStepped = 4, kBezier2D = 5 };

    float value = 0.0f;
    float time = 0.0f;
    int32_t shape = kTCB;
    float p0 = 0.0f, p1 = 0.0f, p2 = 0.0f, p3 = 0.0f;

    bool operator==(const EnvelopeKey& o) const {
        return value == o.value && time == o.time && shape == o.shape && p0 == o.p0 && p1 == o.p1 && p2 == o.p2 &&
               p3 == o.p3;
    }
};

// One animated float channel: keys in ascending time order, the value used when there
// are none, and what happens before the first and after the last key. The readers
// fill these records and the engine evaluates them every frame. Evaluation is plain
// arithmetic on the record, so it lives here beside the data it reads; the cached key
// index is the only state it changes (one channel is not to be evaluated from two
// threads at once).
class Envelope {
public:
    enum Behavior : int16_t { kReset = 0, kConstant = 1, kRepeat = 2, kOscillate = 3, kOffsetRepeat = 4, kLinear = 5 };

    explicit Envelope(float default_value = 0.0f) : value(default_value) {}

    void appendKey(const EnvelopeKey& key) { keys.append(key); }
    // The channel's value at `time` (seconds) with the LightWave key shapes and pre and
    // post behaviours. Allocates nothing; evaluating at times that advance (or stay in
    // one interval) finds the interval in constant time through the cached key index.
    float evaluate(float time);
    // Multiplies the default value and every key value.
    void scale(float factor);
    // Same default, same keys field by field, same behaviours.
    bool operator==(const Envelope& other) const;
    bool operator!=(const Envelope& other) const { return !(*this == other); }

    BufferT<EnvelopeKey> keys;
    float value;
    int16_t pre = kConstant;
    int16_t post = kConstant;
    int32_t cached_key = -1;
};

// A fixed group of channels. The virtual order is binding: the engine reaches the
// channels of any group through it. Channel i lies at a fixed place inside the group.
class EnvelopeGroup {
public:
    virtual int32_t channelCount() const = 0;
    virtual Envelope* channel(int32_t index) = 0;
    virtual const Envelope* channel(int32_t index) const = 0;
    virtual ~EnvelopeGroup() = default;
};

// Channel groups of N envelopes; channel() answers null for an index outside 0 ... N-1.
template <int N>
class EnvelopeGroupN : public EnvelopeGroup {
public:
    int32_t channelCount() const override { return N; }
    Envelope* channel(int32_t index) override { return index >= 0 && index < N ? &channels[index] : nullptr; }
    const Envelope* channel(int32_t index) const override {
        return index >= 0 && index < N ? &channels[index] : nullptr;
    }
    bool operator==(const EnvelopeGroupN& other) const {
        for (int i = 0; i < N; ++i)
            if (channels[i] != other.channels[i]) return false;
        return true;
    }

    Envelope channels[N];
};

class ScalarEnvelope : public EnvelopeGroupN<1> {
public:
    explicit ScalarEnvelope(float default_value = 0.0f) { channels[0].value = default_value; }
};

// Red, green, blue.
class ColorEnvelope : public EnvelopeGroupN<3> {
public:
    ColorEnvelope(float r = 0.0f, float g = 0.0f, float b = 0.0f) {
        channels[0].value = r;
        channels[1].value = g;
        channels[2].value = b;
    }
};

// Position x, y, z; heading, pitch, bank; scale x, y, z.
class MotionEnvelope : public EnvelopeGroupN<9> {
public:
    enum Channel { kPosX = 0, kPosY, kPosZ, kHeading, kPitch, kBank, kScaleX, kScaleY, kScaleZ };
    MotionEnvelope() {
        for (int i = kScaleX; i <= kScaleZ; ++i) channels[i].value = 1.0f;
    }

    // The three channels of each triple evaluated at `time`.
    void position(float time, float out[3]) { triple(kPosX, time, out); }
    void rotation(float time, float out[3]) { triple(kHeading, time, out); }
    void scale(float time, float out[3]) { triple(kScaleX, time, out); }

private:
    void triple(int first, float time, float out[3]) {
        for (int i = 0; i < 3; ++i) out[i] = channels[first + i].evaluate(time);
    }
};

}  // namespace vexcode
