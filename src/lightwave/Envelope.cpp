#include "lightwave/Envelope.h"

#include <cmath>

namespace vexcode {

void Envelope::scale(float factor) {
    value *= factor;
    for (EnvelopeKey& k : keys) k.value *= factor;
}

bool Envelope::operator==(const Envelope& other) const {
    if (value != other.value || keys.count() != other.keys.count() || pre != other.pre || post != other.post)
        return false;
    for (int32_t i = 0; i < keys.count(); ++i)
        if (!(keys[i] == other.keys[i])) return false;
    return true;
}

namespace {

// Hermite and Bezier tangents are scaled to the interval's share of the span they
// were set over; TCB and Linear tangents come from the neighbouring values.
float outgoing(const EnvelopeKey* keys, int32_t i0) {
    const EnvelopeKey& k0 = keys[i0];
    const EnvelopeKey& k1 = keys[i0 + 1];
    const EnvelopeKey* prev = i0 > 0 ? &keys[i0 - 1] : nullptr;
    const float d = k1.value - k0.value;
    switch (k0.shape) {
        case EnvelopeKey::kTCB: {
            const float a = (1.0f - k0.p0) * (1.0f + k0.p1) * (1.0f + k0.p2);
            const float b = (1.0f - k0.p0) * (1.0f - k0.p1) * (1.0f - k0.p2);
            if (!prev) return b * d;
            const float f = (k1.time - k0.time) / (k1.time - prev->time);
            return f * (a * (k0.value - prev->value) + b * d);
        }
        case EnvelopeKey::kLinear:
            if (!prev) return d;
            return (k1.time - k0.time) / (k1.time - prev->time) * (k0.value - prev->value + d);
        case EnvelopeKey::kHermite:
        case EnvelopeKey::kBezier:
            if (!prev) return k0.p1;
            return k0.p1 * ((k1.time - k0.time) / (k1.time - prev->time));
        case EnvelopeKey::kBezier2D: {
            const float out = k0.p3 * (k1.time - k0.time);
            return std::fabs(k0.p2) > 0.00001f ? out / k0.p2 : out * 100000.0f;
        }
        default: return 0.0f;
    }
}

float incoming(const EnvelopeKey* keys, int32_t count, int32_t i0) {
    const EnvelopeKey& k0 = keys[i0];
    const EnvelopeKey& k1 = keys[i0 + 1];
    const EnvelopeKey* next = i0 + 2 < count ? &keys[i0 + 2] : nullptr;
    const float d = k1.value - k0.value;
    switch (k1.shape) {
        case EnvelopeKey::kTCB: {
            const float a = (1.0f - k1.p0) * (1.0f - k1.p1) * (1.0f + k1.p2);
            const float b = (1.0f - k1.p0) * (1.0f + k1.p1) * (1.0f - k1.p2);
            if (!next) return a * d;
            const float g = (k1.time - k0.time) / (next->time - k0.time);
            return g * (b * (next->value - k1.value) + a * d);
        }
        case EnvelopeKey::kLinear:
            if (!next) return d;
            return (k1.time - k0.time) / (next->time - k0.time) * (next->value - k1.value + d);
        case EnvelopeKey::kHermite:
        case EnvelopeKey::kBezier:
            if (!next) return k1.p0;
            return k1.p0 * ((k1.time - k0.time) / (next->time - k0.time));
        case EnvelopeKey::kBezier2D: {
            const float in = k1.p1 * (k1.time - k0.time);
            return std::fabs(k1.p0) > 0.00001f ? in / k1.p0 : in * 100000.0f;
        }
        default: return 0.0f;
    }
}

float bezier(float x0, float x1, float x2, float x3, float u) {
    const float c = 3.0f * (x1 - x0);
    const float b = 3.0f * (x2 - x1) - c;
    const float a = x3 - x0 - c - b;
    return ((a * u + b) * u + c) * u + x0;
}

// The 2D Bezier segment: its time coordinate is a cubic too, so the curve parameter
// for `time` is found by bisection before the value is read off. The bisection stops
// when the curve is within 0.0001 s of `time` or when halving no longer moves the
// parameter (a curve that folds back in time, or times too large for that precision).
float bezier2d(const EnvelopeKey& k0, const EnvelopeKey& k1, float time) {
    const bool k0_2d = k0.shape == EnvelopeKey::kBezier2D;
    const float x1 = k0_2d ? k0.time + k0.p2 : k0.time + (k1.time - k0.time) * 0.33333334f;
    const float x2 = k1.time + k1.p0;
    float lo = 0.0f, hi = 1.0f;
    float u = 0.5f;
    for (int step = 0; step < 64; ++step) {
        const float x = bezier(k0.time, x1, x2, k1.time, u);
        if (!(std::fabs(x - time) > 0.0001f)) break;
        if (x > time)
            hi = u;
        else
            lo = u;
        const float next = lo + (hi - lo) * 0.5f;
        if (next == u) break;
        u = next;
    }
    const float y1 = k0_2d ? k0.value + k0.p3 : k0.value + k0.p1 * 0.33333334f;
    return bezier(k0.value, y1, k1.value + k1.p1, k1.value, u);
}

// Moves t into [first, last] by whole periods; `periods` is the number of periods
// between the first key and t (negative before it). Kept in floating point: a time far
// outside the keys would overflow an integer count.
float wrap(float t, float first, float last, double& periods) {
    const float r = last - first;
    if (r == 0.0f) {
        periods = 0.0;
        return first;
    }
    periods = std::floor(double(t - first) / double(r));
    return float(double(t) - double(r) * periods);
}

}  // namespace

float Envelope::evaluate(float time) {
    const int32_t n = keys.count();
    if (n == 0) return value;
    const EnvelopeKey* k = keys.data();
    if (n == 1) return k[0].value;
    const EnvelopeKey& s = k[0];
    const EnvelopeKey& e = k[n - 1];

    float t = time;
    float offset = 0.0f;
    const bool before = t < s.time;
    if (before || t > e.time) {
        double periods = 0.0;
        switch (before ? pre : post) {
            case kReset: return 0.0f;
            case kConstant: return before ? s.value : e.value;
            case kRepeat: t = wrap(t, s.time, e.time, periods); break;
            case kOscillate:
                t = wrap(t, s.time, e.time, periods);
                // Every other period runs backwards, mirrored inside the keyed span.
                if (std::fmod(periods, 2.0) != 0.0) t = s.time + e.time - t;
                break;
            case kOffsetRepeat:
                t = wrap(t, s.time, e.time, periods);
                offset = float(double(e.value - s.value) * periods);
                break;
            case kLinear:
                if (before) return outgoing(k, 0) / (k[1].time - s.time) * (t - s.time) + s.value;
                return incoming(k, n, n - 2) / (e.time - k[n - 2].time) * (t - e.time) + e.value;
            default: break;  // an unknown behaviour evaluates the keys unwrapped
        }
    }

    // The interval [h, h + 1] holding t. Only keys 0 ... n - 2 open an interval; a
    // cached index beyond that (keys were removed since) is forgotten.
    int32_t h = cached_key;
    if (h < 0 || h > n - 2) {
        h = 0;
        while (h < n - 2 && t > k[h + 1].time) ++h;
    } else if (t > k[h].time) {
        while (h < n - 2 && t > k[h + 1].time) ++h;
    } else {
        while (h > 0) {
            --h;
            if (t > k[h].time) break;
        }
    }
    cached_key = h;

    const EnvelopeKey& k0 = k[h];
    const EnvelopeKey& k1 = k[h + 1];
    if (t == k0.time) return k0.value + offset;
    if (t == k1.time) return k1.value + offset;
    const float u = (t - k0.time) / (k1.time - k0.time);
    switch (k1.shape) {
        case EnvelopeKey::kTCB:
        case EnvelopeKey::kHermite:
        case EnvelopeKey::kBezier: {
            const float u2 = u * u, u3 = u2 * u;
            const float h2 = 3.0f * u2 - 2.0f * u3;
            const float h1 = 1.0f - h2;
            const float h4 = u3 - u2;
            const float h3 = h4 - u2 + u;
            return h1 * k0.value + h2 * k1.value + h3 * outgoing(k, h) + h4 * incoming(k, n, h) + offset;
        }
        case EnvelopeKey::kLinear: return k0.value + u * (k1.value - k0.value) + offset;
        case EnvelopeKey::kStepped: return k0.value + offset;
        case EnvelopeKey::kBezier2D: return bezier2d(k0, k1, t) + offset;
        default: return offset;
    }
}

}  // namespace vexcode
