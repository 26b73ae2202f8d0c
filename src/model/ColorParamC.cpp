/*
 * Holds one RGBA value for a colour parameter and, when the parameter is animated, mirrors each
 * write into its controller's keys through ParameterC. set_value clamps every channel to 0..1
 * before storing it, and get_value clamps what the controller evaluates, so both paths answer
 * unit-range colours. Loading takes the shared parameter fields from chunk 0x1000 and the four
 * channel floats from chunk 0x6000.
 */
#include "model/ColorParamC.h"

#include "demosystem/ChunkLoop.h"
#include "model/AnimCurveC.h"
#include "model/ChunkFields.h"

namespace {
RgbaC unit_clamped(const RgbaC& c) {
    // Each channel clamps on its own, so (1.5, -0.2, 0.5, 1) becomes (1, 0, 0.5, 1).
    return RgbaC{clamp_to_range(c.r, 0.0f, 1.0f), clamp_to_range(c.g, 0.0f, 1.0f),
                 clamp_to_range(c.b, 0.0f, 1.0f), clamp_to_range(c.a, 0.0f, 1.0f)};
}
}  // namespace

ColorParamC::ColorParamC() : ParameterC(nullptr, "", 0, 0, false, AnimCurveC::kColor) {}

ColorParamC::ColorParamC(EditableObjC* master) : ParameterC(master) {}

ColorParamC::ColorParamC(ParamGroupBaseC* owner, const char* name, const RgbaC& value, int32_t ident, uint32_t style,
                         bool animatable)
    : ParameterC(owner, name, ident, style, animatable, AnimCurveC::kColor), value_(value) {}

BaseObjC* ColorParamC::create() { return new ColorParamC(); }
EditableObjC* ColorParamC::create_restore_copy(EditableObjC* master) { return new ColorParamC(master); }

void ColorParamC::copy(EditableObjC* source) {
    auto* s = static_cast<ColorParamC*>(source);
    if (!s || s == this) return;
    copy_common(*s);
    value_ = s->value_;
}

void ColorParamC::restore(EditableObjC* source) {
    auto* s = static_cast<ColorParamC*>(source);
    if (s && s != this) {
        restore_common(*s);
        value_ = s->value_;
    }
    // Runs whether or not the source was usable, so the base restore happens in every case.
    ParameterC::restore(source);
}

int ColorParamC::save(ChunkWriterC* writer) {
    // The shared parameter data goes first, and the colour follows in its own version-2 chunk.
    if (int r = save_common(writer, true)) return r;
    if (int r = writer->start_chunk(0x6000, 2)) return r;
    for (float f : {value_.r, value_.g, value_.b, value_.a})
        if (int r = write_float32(writer, f)) return r;
    return writer->finish_chunk();
}

int ColorParamC::load(ChunkReaderC* reader) {
    return load_chunk_loop(reader, [&](uint32_t ident, uint32_t version) -> int {
        // Chunks above version 2 are skipped unread. Known chunks at version 2 or below use the
        // same layout.
        if (version > 2) return kChunkOk;
        if (ident == 0x1000) return load_common(reader, true);
        if (ident != 0x6000) return kChunkOk;
        float v[4];
        for (float& f : v)
            if (int r = read_float32(reader, f)) return r;
        // Loaded channels are taken as written, without the clamp that set_value applies.
        value_ = RgbaC{v[0], v[1], v[2], v[3]};
        return kChunkOk;
    });
}

int32_t ColorParamC::get_type() { return kTypeColor; }
void ColorParamC::set_increment(float) {}
// 0.00390625 is 1/256.
float ColorParamC::get_increment() { return 0.00390625f; }

bool ColorParamC::get_range(float& minimum, float& maximum) {
    minimum = 0.0f;
    maximum = 1.0f;
    return true;
}

int32_t ColorParamC::set_value(int32_t time, const RgbaC& value) {
    value_ = unit_clamped(value);
    // The key receives the already clamped channels, so the key and the stored value agree.
    if (flags_ & kAnimated) {
        float channels[4] = {value_.r, value_.g, value_.b, value_.a};
        set_key_values(time, channels);
    }
    return notify_owner();
}

void ColorParamC::get_value(int32_t time, RgbaC& out) {
    // When reads_controller() is false, the stored value is answered unchanged and unclamped
    // beyond what set_value did.
    if (!reads_controller()) {
        out = value_;
        return;
    }
    RgbaC v;
    get_controller()->evaluate_rgba(time, v);
    out = unit_clamped(v);
}
