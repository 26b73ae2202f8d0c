/*
 * Holds a two-float value with separate bounds for x and y. set_range turns clamping on whenever
 * the minimum and maximum differ. Clamping applies at construction, in set_value and to values
 * read through a controller. An animated parameter also writes each set value into a key, and
 * reads come from the stored value unless reads_controller says otherwise.
 */
#include "model/Vector2ParamC.h"

#include "demosystem/ChunkLoop.h"
#include "model/AnimCurveC.h"
#include "model/ChunkFields.h"

Vector2ParamC::Vector2ParamC() : ParameterC(nullptr, "", 0, 0, false, AnimCurveC::kVector2) {}

Vector2ParamC::Vector2ParamC(EditableObjC* master) : ParameterC(master) {}

Vector2ParamC::Vector2ParamC(ParamGroupBaseC* owner, const char* name, const Vec2C& value, int32_t ident,
                             uint32_t style, bool animatable, const Vec2C& minimum, const Vec2C& maximum,
                             float increment)
    : ParameterC(owner, name, ident, style, animatable, AnimCurveC::kVector2), increment_(increment) {
    // The range is set first, so the clamped flag is decided before the initial value is checked
    // against it.
    set_range(minimum, maximum);
    value_ = (flags_ & kClamped) ? clamped(value) : value;
}

BaseObjC* Vector2ParamC::create() { return new Vector2ParamC(); }
EditableObjC* Vector2ParamC::create_restore_copy(EditableObjC* master) { return new Vector2ParamC(master); }

Vec2C Vector2ParamC::clamped(Vec2C v) const {
    return Vec2C{clamp_to_range(v.x, minimum_.x, maximum_.x), clamp_to_range(v.y, minimum_.y, maximum_.y)};
}

void Vector2ParamC::take_values(const Vector2ParamC& s) {
    value_ = s.value_;
    minimum_ = s.minimum_;
    maximum_ = s.maximum_;
    increment_ = s.increment_;
}

void Vector2ParamC::copy(EditableObjC* source) {
    auto* s = static_cast<Vector2ParamC*>(source);
    if (!s || s == this) return;
    copy_common(*s);
    take_values(*s);
}

void Vector2ParamC::restore(EditableObjC* source) {
    auto* s = static_cast<Vector2ParamC*>(source);
    if (s && s != this) {
        restore_common(*s);
        take_values(*s);
    }
    ParameterC::restore(source);
}

int Vector2ParamC::save(ChunkWriterC* writer) {
    if (int r = save_common(writer, true)) return r;
    if (int r = writer->start_chunk(0x4000, 2)) return r;
    // The seven floats are value x and y, increment, minimum x and y, then maximum x and y; load
    // reads them back in the same order.
    for (float f : {value_.x, value_.y, increment_, minimum_.x, minimum_.y, maximum_.x, maximum_.y})
        if (int r = write_float32(writer, f)) return r;
    return writer->finish_chunk();
}

int Vector2ParamC::load(ChunkReaderC* reader) {
    return load_chunk_loop(reader, [&](uint32_t ident, uint32_t version) -> int {
        // Any chunk newer than version 2 is skipped whole, the common chunk included.
        if (version > 2) return kChunkOk;
        if (ident == 0x1000) return load_common(reader, true);
        if (ident != 0x4000) return kChunkOk;
        float v[7];
        for (float& f : v)
            if (int r = read_float32(reader, f)) return r;
        value_ = Vec2C{v[0], v[1]};
        increment_ = v[2];
        // The range goes through set_range so that the clamped flag follows the loaded bounds; the
        // loaded value is kept as stored, unclamped.
        set_range(Vec2C{v[3], v[4]}, Vec2C{v[5], v[6]});
        return kChunkOk;
    });
}

int32_t Vector2ParamC::get_type() { return kTypeVector2; }
void Vector2ParamC::set_increment(float increment) { increment_ = increment; }
float Vector2ParamC::get_increment() { return increment_; }

bool Vector2ParamC::get_range(float& minimum, float& maximum) {
    minimum = minimum_.x;
    maximum = maximum_.x;
    // Only x is reported here; the y bounds come from get_minimum and get_maximum.
    return (flags_ & kClamped) != 0;
}

void Vector2ParamC::set_range(const Vec2C& minimum, const Vec2C& maximum) {
    minimum_ = minimum;
    maximum_ = maximum;
    // Equal bounds, such as (0,0) and (0,0), turn clamping off. A difference in x or in y turns it
    // on for both components.
    set_clamped(minimum != maximum);
}

Vec2C Vector2ParamC::get_minimum() { return minimum_; }
Vec2C Vector2ParamC::get_maximum() { return maximum_; }

int32_t Vector2ParamC::set_value(int32_t time, const Vec2C& value) {
    value_ = (flags_ & kClamped) ? clamped(value) : value;
    if (flags_ & kAnimated) {
        // The controller receives four channels, with the last two 0.
        float channels[4] = {value_.x, value_.y};
        set_key_values(time, channels);
    }
    return notify_owner();
}

void Vector2ParamC::get_value(int32_t time, Vec2C& out) {
    // Without a controller, the stored value is returned as it was set, which set_value has
    // already clamped.
    if (!reads_controller()) {
        out = value_;
        return;
    }
    Vec2C v;
    get_controller()->evaluate_vec2(time, v);
    out = (flags_ & kClamped) ? clamped(v) : v;
}
