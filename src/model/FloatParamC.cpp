/*
 * Implements a float parameter whose range turns on clamping when its ends differ. Clamping then
 * applies in the constructor, in set_value and to the controller's output. set_value always stores
 * the static value, writes the first channel of the key at that time when animated, and returns
 * the owner's notification result. The four floats are saved in one chunk after the common chunk,
 * and loading them recomputes clamping through set_range.
 */
#include "model/FloatParamC.h"

#include "demosystem/ChunkLoop.h"
#include "model/AnimCurveC.h"
#include "model/ChunkFields.h"

FloatParamC::FloatParamC() : ParameterC(nullptr, "", 0, 0, false, AnimCurveC::kFloat) {}

FloatParamC::FloatParamC(EditableObjC* master) : ParameterC(master) {}

FloatParamC::FloatParamC(ParamGroupBaseC* owner, const char* name, float value, int32_t ident, uint32_t style,
                         bool animatable, float minimum, float maximum, float increment)
    : ParameterC(owner, name, ident, style, animatable, AnimCurveC::kFloat), increment_(increment) {
    set_range(minimum, maximum);
    // set_range runs first so kClamped is known; e.g. range 0..1 with value 1.5 starts at 1, while
    // range 0..0 keeps 1.5.
    value_ = (flags_ & kClamped) ? clamp_to_range(value, minimum_, maximum_) : value;
}

BaseObjC* FloatParamC::create() { return new FloatParamC(); }
EditableObjC* FloatParamC::create_restore_copy(EditableObjC* master) { return new FloatParamC(master); }

void FloatParamC::take_values(const FloatParamC& s) {
    value_ = s.value_;
    minimum_ = s.minimum_;
    maximum_ = s.maximum_;
    increment_ = s.increment_;
}

void FloatParamC::copy(EditableObjC* source) {
    auto* s = static_cast<FloatParamC*>(source);
    if (!s || s == this) return;
    copy_common(*s);
    take_values(*s);
}

void FloatParamC::restore(EditableObjC* source) {
    auto* s = static_cast<FloatParamC*>(source);
    if (s && s != this) {
        restore_common(*s);
        take_values(*s);
    }
    ParameterC::restore(source);
}

int FloatParamC::save(ChunkWriterC* writer) {
    // The true flag matches the one load passes to load_common.
    if (int r = save_common(writer, true)) return r;
    if (int r = writer->start_chunk(0x3000, 2)) return r;
    // The stored order differs from the order in memory.
    for (float f : {value_, increment_, minimum_, maximum_})
        if (int r = write_float32(writer, f)) return r;
    return writer->finish_chunk();
}

int FloatParamC::load(ChunkReaderC* reader) {
    return load_chunk_loop(reader, [&](uint32_t ident, uint32_t version) -> int {
        if (version > 2) return kChunkOk;
        if (ident == 0x1000) return load_common(reader, true);
        if (ident != 0x3000) return kChunkOk;
        float v[4];
        for (float& f : v)
            if (int r = read_float32(reader, f)) return r;
        value_ = v[0];
        increment_ = v[1];
        // The bounds go through set_range so clamping is recomputed; the loaded value itself is
        // not clamped.
        set_range(v[2], v[3]);
        return kChunkOk;
    });
}

int32_t FloatParamC::get_type() { return kTypeFloat; }
void FloatParamC::set_increment(float increment) { increment_ = increment; }
float FloatParamC::get_increment() { return increment_; }

bool FloatParamC::get_range(float& minimum, float& maximum) {
    minimum = minimum_;
    maximum = maximum_;
    return (flags_ & kClamped) != 0;
}

void FloatParamC::set_range(float minimum, float maximum) {
    minimum_ = minimum;
    maximum_ = maximum;
    // Equal bounds, such as the default 0 and 0, turn clamping off.
    set_clamped(minimum != maximum);
}

float FloatParamC::get_minimum() { return minimum_; }
float FloatParamC::get_maximum() { return maximum_; }

int32_t FloatParamC::set_value(int32_t time, float value) {
    if (flags_ & kClamped) value = clamp_to_range(value, minimum_, maximum_);
    // The static value is written even when animated, so it holds the last value set.
    value_ = value;
    if (flags_ & kAnimated) {
        // Only the first channel carries the value; the other three are zero.
        float channels[4] = {value};
        set_key_values(time, channels);
    }
    return notify_owner();
}

void FloatParamC::get_value(int32_t time, float& out) {
    // Without the controller the value is returned as stored; the controller's result is clamped
    // on each read.
    if (!reads_controller()) {
        out = value_;
        return;
    }
    float v = get_controller()->evaluate_float(time);
    out = (flags_ & kClamped) ? clamp_to_range(v, minimum_, maximum_) : v;
}
