#include "model/IntParamC.h"

#include <algorithm>

#include "demosystem/ChunkLoop.h"
#include "model/AnimCurveC.h"
#include "model/ChunkFields.h"

IntParamC::IntParamC() : ParameterC(nullptr, "", 0, 0, false, AnimCurveC::kInt) {}

IntParamC::IntParamC(EditableObjC* master) : ParameterC(master) {}

IntParamC::IntParamC(ParamGroupBaseC* owner, const char* name, int32_t value, int32_t ident, uint32_t style,
                     bool animatable, int32_t minimum, int32_t maximum, int32_t increment)
    : ParameterC(owner, name, ident, style, animatable, AnimCurveC::kInt), increment_(increment) {
    set_range(minimum, maximum);
    value_ = (flags_ & kClamped) ? clamp_to_range(value, minimum_, maximum_) : value;
}

BaseObjC* IntParamC::create() { return new IntParamC(); }
EditableObjC* IntParamC::create_restore_copy(EditableObjC* master) { return new IntParamC(master); }

void IntParamC::take_values(const IntParamC& s) {
    value_ = s.value_;
    increment_ = s.increment_;
    minimum_ = s.minimum_;
    maximum_ = s.maximum_;
    labels_ = s.labels_;
}

void IntParamC::copy(EditableObjC* source) {
    auto* s = static_cast<IntParamC*>(source);
    if (!s || s == this) return;
    copy_common(*s);
    take_values(*s);
}

void IntParamC::restore(EditableObjC* source) {
    auto* s = static_cast<IntParamC*>(source);
    if (s && s != this) {
        restore_common(*s);
        take_values(*s);
    }
    ParameterC::restore(source);
}

int IntParamC::save(ChunkWriterC* writer) {
    if (int r = save_common(writer, true)) return r;
    if (int r = writer->start_chunk(0x2000, 2)) return r;
    for (int32_t v : {value_, increment_, minimum_, maximum_})
        if (int r = write_int32(writer, v)) return r;
    if (int r = writer->finish_chunk()) return r;
    for (const auto& [value, text] : labels_) {
        if (int r = writer->start_chunk(0x2001, 2)) return r;
        if (int r = writer->write_text(text.c_str())) return r;
        if (int r = write_int32(writer, value)) return r;
        if (int r = writer->finish_chunk()) return r;
    }
    return kChunkOk;
}

int IntParamC::load(ChunkReaderC* reader) {
    return load_chunk_loop(reader, [&](uint32_t ident, uint32_t version) -> int {
        if (version > 2) return kChunkOk;
        if (ident == 0x1000) return load_common(reader, true);
        if (ident == 0x2000) {
            int32_t v[4];
            for (int32_t& i : v)
                if (int r = read_int32(reader, i)) return r;
            value_ = v[0];
            increment_ = v[1];
            set_range(v[2], v[3]);
            return kChunkOk;
        }
        if (ident == 0x2001) {
            std::string text;
            int32_t value = 0;
            if (int r = read_string(reader, text)) return r;
            if (int r = read_int32(reader, value)) return r;
            add_label(value, text);
        }
        return kChunkOk;
    });
}

int32_t IntParamC::get_type() { return kTypeInt; }
void IntParamC::set_increment(float increment) { increment_ = truncate_to_int32(increment); }
float IntParamC::get_increment() { return float(increment_); }

bool IntParamC::get_range(float& minimum, float& maximum) {
    minimum = float(minimum_);
    maximum = float(maximum_);
    return (flags_ & kClamped) != 0;
}

void IntParamC::set_range(int32_t minimum, int32_t maximum) {
    minimum_ = minimum;
    maximum_ = maximum;
    set_clamped(minimum != maximum);
}

int32_t IntParamC::get_minimum() { return minimum_; }
int32_t IntParamC::get_maximum() { return maximum_; }
void IntParamC::remove_all_labels() { labels_.clear(); }

void IntParamC::add_label(int32_t value, const std::string& text) {
    auto at = std::lower_bound(labels_.begin(), labels_.end(), value,
                               [](const auto& label, int32_t v) { return label.first < v; });
    if (at != labels_.end() && at->first == value)
        at->second = text;
    else
        labels_.insert(at, {value, text});
}

void IntParamC::add_label_text(int32_t value, const char* text) { add_label(value, text ? text : ""); }
int IntParamC::label_count() { return int(labels_.size()); }

const char* IntParamC::label_text(int index) {
    return index >= 0 && index < int(labels_.size()) ? labels_[size_t(index)].second.c_str() : nullptr;
}

int32_t IntParamC::label_value(int index) {
    return index >= 0 && index < int(labels_.size()) ? labels_[size_t(index)].first : 0;
}

void IntParamC::remove_label(int32_t value) {
    std::erase_if(labels_, [value](const auto& label) { return label.first == value; });
}

int32_t IntParamC::set_value(int32_t time, int32_t value) {
    if (flags_ & kClamped) value = clamp_to_range(value, minimum_, maximum_);
    value_ = value;
    if (flags_ & kAnimated) {
        float channels[4] = {float(value)};
        set_key_values(time, channels);
    }
    return notify_owner();
}

void IntParamC::get_value(int32_t time, int32_t& out) {
    if (!reads_controller()) {
        out = value_;
        return;
    }
    int32_t v = get_controller()->evaluate_int(time);
    out = (flags_ & kClamped) ? clamp_to_range(v, minimum_, maximum_) : v;
}
