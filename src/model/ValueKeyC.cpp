/*
 * Holds a key's channel values and tangents in fixed four-slot arrays, of which channels_ are in
 * use. The count is clamped at construction and passed on by create and create_restore_copy. copy
 * and restore take the count from the source through take_values. save writes record format 2, and
 * load accepts formats 1 and 2, which it reads the same way.
 */
#include "model/ValueKeyC.h"

#include <algorithm>

#include "demosystem/ChunkReaderC.h"
#include "model/ChunkFields.h"

namespace {
// A count of 7 becomes 4 and a count of -1 becomes 0.
int clamp_channels(int n) { return std::clamp(n, 0, ValueKeyC::kMaxChannels); }
}  // namespace

ValueKeyC::ValueKeyC(int channels) : ValueKeyC(channels, nullptr) {}

ValueKeyC::ValueKeyC(int channels, EditableObjC* master)
    : AnimKeyC(Kind::kValue, kLinear, master), channels_(clamp_channels(channels)) {}

BaseObjC* ValueKeyC::create() { return new ValueKeyC(channels_); }

EditableObjC* ValueKeyC::create_restore_copy(EditableObjC* master) { return new ValueKeyC(channels_, master); }

void ValueKeyC::take_values(const ValueKeyC& s) {
    time_ = s.time_;
    flags_ = s.flags_;
    channels_ = s.channels_;
    // All four slots are copied, not just channels_, so the whole block equals the source's.
    std::copy(s.value_, s.value_ + kMaxChannels, value_);
    std::copy(s.in_, s.in_ + kMaxChannels, in_);
    std::copy(s.out_, s.out_ + kMaxChannels, out_);
    ease_in_ = s.ease_in_;
    ease_out_ = s.ease_out_;
    tension_ = s.tension_;
    continuity_ = s.continuity_;
    bias_ = s.bias_;
}

void ValueKeyC::copy(EditableObjC* source) {
    auto* s = static_cast<AnimKeyC*>(source);
    if (!s || s == this) return;
    // A source of another key kind goes to AnimKeyC::copy. The cast to ValueKeyC happens only
    // after the kind check.
    if (s->kind() != Kind::kValue) return AnimKeyC::copy(source);
    take_values(*static_cast<ValueKeyC*>(s));
}

void ValueKeyC::restore(EditableObjC* source) {
    auto* s = static_cast<AnimKeyC*>(source);
    // A source of another kind leaves this key's values as they are; only the base restore runs.
    if (s && s != this && s->kind() == Kind::kValue) take_values(*static_cast<ValueKeyC*>(s));
    EditableObjC::restore(source);
}

int ValueKeyC::save(ChunkWriterC* writer) {
    // The record holds format 2, the channel count, that many values, the time, the flags and the
    // five ease and TCB floats, in that order.
    if (int r = write_uint8(writer, 2)) return r;
    if (int r = write_uint8(writer, uint8_t(channels_))) return r;
    for (int c = 0; c < channels_; ++c)
        if (int r = write_float32(writer, value_[c])) return r;
    if (int r = write_int32(writer, time_)) return r;
    if (int r = write_uint8(writer, saved_flags())) return r;
    for (float f : {ease_in_, ease_out_, tension_, continuity_, bias_})
        if (int r = write_float32(writer, f)) return r;
    return kChunkOk;
}

int ValueKeyC::load(ChunkReaderC* reader) {
    uint8_t version = 0;
    if (int r = read_uint8(reader, version)) return r;
    // For an unknown format the key is marked as not understood and OK is returned with the rest
    // unread; TimeSpanC::load then releases such a key.
    if (version != 1 && version != 2) {
        record_understood_ = false;
        return kChunkOk;
    }
    uint8_t stored = 0;
    if (int r = read_uint8(reader, stored)) return r;
    // A record with more channels than the key fills the key's channels and skips
    // the rest; one with fewer fills the first channels.
    for (int c = 0; c < stored; ++c) {
        float v = 0.0f;
        if (int r = read_float32(reader, v)) return r;
        // If the record stores 4 channels and the key has 2, values 0 and 1 are kept. Values 2 and
        // 3 are still read, which keeps the reader aligned for the time field.
        if (c < channels_) value_[c] = v;
    }
    uint8_t flags = 0;
    // The flags pass through a byte-sized local because the record stores one byte.
    if (int r = read_int32(reader, time_)) return r;
    if (int r = read_uint8(reader, flags)) return r;
    flags_ = flags;
    for (float* f : {&ease_in_, &ease_out_, &tension_, &continuity_, &bias_})
        if (int r = read_float32(reader, *f)) return r;
    // The key is marked as understood only after every field has been read.
    record_understood_ = true;
    return kChunkOk;
}

float ValueKeyC::get_ease_in() { return ease_in_; }
float ValueKeyC::get_ease_out() { return ease_out_; }
float ValueKeyC::get_tension() { return tension_; }
float ValueKeyC::get_continuity() { return continuity_; }
float ValueKeyC::get_bias() { return bias_; }
void ValueKeyC::set_ease_in(float value) { ease_in_ = value; }
void ValueKeyC::set_ease_out(float value) { ease_out_ = value; }
void ValueKeyC::set_tension(float value) { tension_ = value; }
void ValueKeyC::set_continuity(float value) { continuity_ = value; }
void ValueKeyC::set_bias(float value) { bias_ = value; }
// These copy exactly channels_ floats, so caller arrays need that many; with 0 channels nothing is
// copied.
void ValueKeyC::get_value(float* out) { std::copy(value_, value_ + channels_, out); }
void ValueKeyC::set_value(const float* values) { std::copy(values, values + channels_, value_); }
void ValueKeyC::get_in_tangent(float* out) { std::copy(in_, in_ + channels_, out); }
void ValueKeyC::set_in_tangent(const float* values) { std::copy(values, values + channels_, in_); }
void ValueKeyC::get_out_tangent(float* out) { std::copy(out_, out_ + channels_, out); }
void ValueKeyC::set_out_tangent(const float* values) { std::copy(values, values + channels_, out_); }
