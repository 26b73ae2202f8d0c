#include "model/AnimCurveC.h"

#include <algorithm>
#include <cmath>

#include "demosystem/ChunkLoop.h"
#include "demosystem/UndoLogC.h"
#include "model/ChunkFields.h"
#include "model/FileRefKeyC.h"
#include "model/ValueKeyC.h"

// The arithmetic below is float32 throughout and follows a fixed order of operations:
// documents made elsewhere must evaluate to the same bits here. This library is built
// with -ffp-contract=off so that no multiply-add is fused; do not build it with
// -ffast-math or anything else that reassociates.

namespace {

constexpr float kZeroBlock[ValueKeyC::kMaxChannels] = {};

const ValueKeyC* as_value(const AnimKeyC* key) {
    return key->kind() == AnimKeyC::Kind::kValue ? static_cast<const ValueKeyC*>(key) : nullptr;
}

ValueKeyC* as_value(AnimKeyC* key) {
    return key->kind() == AnimKeyC::Kind::kValue ? static_cast<ValueKeyC*>(key) : nullptr;
}

// Four channels of a key's value; a key that holds no values reads as zeros.
const float* values_of(const AnimKeyC* key) {
    const ValueKeyC* v = as_value(key);
    return v ? v->values() : kZeroBlock;
}

const float* in_tangents_of(const AnimKeyC* key) {
    const ValueKeyC* v = as_value(key);
    return v ? v->in_tangents() : kZeroBlock;
}

const float* out_tangents_of(const AnimKeyC* key) {
    const ValueKeyC* v = as_value(key);
    return v ? v->out_tangents() : kZeroBlock;
}

bool is_smooth(const AnimKeyC* key) { return key->kind() == AnimKeyC::Kind::kValue && (key->flags() & AnimKeyC::kSmooth); }

bool repeats(int32_t mode) { return mode == AnimCurveC::kRepeat || mode == AnimCurveC::kRepeatSmooth; }

void copy_channels(const AnimKeyC* key, float* out, int n) {
    const float* v = values_of(key);
    for (int c = 0; c < n; ++c) out[c] = v[c];
}

// Maps the position u in (0, 1) between two keys to the eased parameter s. a is the
// ease out of the earlier key, b the ease in of the later one.
float ease(float u, float a, float b) {
    if (u == 0.0f || u == 1.0f) return u;
    float d = a + b;
    if (d > 1.0f) {
        float inv = 1.0f / d;
        a = a * inv;
        b = b * inv;
    }
    if (d == 0.0f) return u;
    float g = 1.0f / (2.0f - a - b);
    if (u < a) return g * (u * u) / a;
    if (u < 1.0f - b) return g * (2.0f * u - a);
    float w = 1.0f - u;
    return 1.0f - g * (w * w) / b;
}

}  // namespace

AnimCurveC::AnimCurveC(int32_t type) : type_(type) { channels_ = channels_of_type(type); }

AnimCurveC::AnimCurveC(EditableObjC* master) : EditableObjC(master) {}

AnimCurveC::~AnimCurveC() {
    if (!is_restore_copy()) release_keys();
}

void AnimCurveC::release_keys() {
    for (AnimKeyC* key : keys_) key->release();
    keys_.clear();
}

int32_t AnimCurveC::channels_of_type(int32_t type) {
    switch (type) {
    case kInt:
    case kFloat: return 1;
    case kVector2: return 2;
    case kVector3: return 3;
    case kColor: return 4;
    default: return 0;
    }
}

BaseObjC* AnimCurveC::create() { return new AnimCurveC(type_); }

EditableObjC* AnimCurveC::create_restore_copy(EditableObjC* master) { return new AnimCurveC(master); }

void AnimCurveC::copy(EditableObjC* source) {
    auto* s = static_cast<AnimCurveC*>(source);
    if (!s || s == this) return;
    before_mode_ = s->before_mode_;
    after_mode_ = s->after_mode_;
    channels_ = s->channels_;
    type_ = s->type_;
    if (is_restore_copy())
        keys_.clear();
    else
        release_keys();
    keys_.reserve(s->keys_.size());
    for (AnimKeyC* key : s->keys_) keys_.push_back(static_cast<AnimKeyC*>(key->clone()));
}

void AnimCurveC::restore(EditableObjC* source) {
    auto* s = static_cast<AnimCurveC*>(source);
    if (s && s != this) {
        before_mode_ = s->before_mode_;
        after_mode_ = s->after_mode_;
        channels_ = s->channels_;
        type_ = s->type_;
        // The key objects themselves: an undo snapshot shares them.
        keys_ = s->keys_;
    }
    EditableObjC::restore(source);
}

FamilyIdentC AnimCurveC::get_base_type() { return FamilyIdentC(1, 1); }

int32_t AnimCurveC::notify_changed(EditableObjC* changed) { return owner_ ? owner_->notify_changed(changed) : 0; }

int AnimCurveC::save(ChunkWriterC* writer) {
    if (int r = writer->start_chunk(0x1000, 1)) return r;
    for (int32_t v : {channels_, type_, before_mode_, after_mode_})
        if (int r = write_uint8(writer, uint8_t(v))) return r;
    if (int r = writer->finish_chunk()) return r;
    for (AnimKeyC* key : keys_) {
        uint32_t ident;
        if (key->kind() == AnimKeyC::Kind::kValue)
            ident = 0x2000;
        else if (key->kind() == AnimKeyC::Kind::kFile)
            ident = 0x3000;
        else
            continue;  // a bare time key has no record in a controller
        if (int r = writer->start_chunk(ident, 1)) return r;
        if (int r = key->save(writer)) return r;
        if (int r = writer->finish_chunk()) return r;
    }
    return kChunkOk;
}

int AnimCurveC::load(ChunkReaderC* reader) {
    int result = load_chunk_loop(reader, [&](uint32_t ident, uint32_t version) -> int {
        if (version != 1) return kChunkOk;
        if (ident == 0x1000) {
            uint8_t b[4] = {};
            for (uint8_t& v : b)
                if (int r = read_uint8(reader, v)) return r;
            channels_ = std::min<int32_t>(b[0], ValueKeyC::kMaxChannels);
            type_ = b[1];
            before_mode_ = b[2];
            after_mode_ = b[3];
            return kChunkOk;
        }
        if (ident != 0x2000 && ident != 0x3000) return kChunkOk;
        AnimKeyC* key = ident == 0x2000 ? static_cast<AnimKeyC*>(new ValueKeyC(channels_)) : new FileRefKeyC();
        int r = key->load(reader);
        // A record of a version this code does not know holds nothing usable; keeping
        // it would put a key at time 0.
        if (key->record_understood())
            keys_.push_back(key);
        else
            key->release();
        return r;
    });
    if (result == kChunkOk) {
        sort_keys();
        prepare();
    }
    return result;
}

int AnimCurveC::key_count() { return int(keys_.size()); }

AnimKeyC* AnimCurveC::key_at(int index) {
    if (index < 0 || index >= int(keys_.size())) return nullptr;
    return keys_[size_t(index)];
}

void AnimCurveC::remove_key(int index) {
    if (index < 0 || index >= int(keys_.size())) return;
    AnimKeyC* key = keys_[size_t(index)];
    keys_.erase(keys_.begin() + index);
    if (UndoLogC* log = get_undo_log())
        log->record(key, UndoLogC::kRemoved);
    else
        key->release();
}

AnimKeyC* AnimCurveC::key_at_time(int32_t time) {
    for (AnimKeyC* key : keys_)
        if (key->time() == time) return key;
    return nullptr;
}

AnimKeyC* AnimCurveC::add_key(int32_t time) {
    AnimKeyC* key;
    uint32_t flags;
    if (type_ == kFile) {
        auto* file_key = new FileRefKeyC();
        if (!keys_.empty()) {
            AnimKeyC* active = active_key(time);
            if (active->kind() == AnimKeyC::Kind::kFile) {
                file_key->set_file(static_cast<FileRefKeyC*>(active)->file());
                file_key->set_time_scale(static_cast<FileRefKeyC*>(active)->time_scale());
            }
        }
        key = file_key;
        flags = AnimKeyC::kFileKey;
    } else {
        auto* value_key = new ValueKeyC(channels_);
        // The new key takes the curve's value there, so adding it changes nothing.
        float v[ValueKeyC::kMaxChannels] = {};
        evaluate_raw(time, v);
        value_key->set_value(v);
        key = value_key;
        flags = type_ == kInt ? AnimKeyC::kHold : AnimKeyC::kSmooth;
    }
    key->set_time(time);
    key->set_flags(flags);
    keys_.push_back(key);
    sort_keys();
    prepare();
    if (UndoLogC* log = get_undo_log()) log->record(key, UndoLogC::kAdded);
    return key;
}

void AnimCurveC::set_before_mode(int32_t mode) { before_mode_ = mode; }
void AnimCurveC::set_after_mode(int32_t mode) { after_mode_ = mode; }
int32_t AnimCurveC::get_before_mode() { return before_mode_; }
int32_t AnimCurveC::get_after_mode() { return after_mode_; }

void AnimCurveC::sort_keys() {
    // Stable, so that keys sharing a time keep their order and saves repeat exactly.
    std::stable_sort(keys_.begin(), keys_.end(), [](const AnimKeyC* a, const AnimKeyC* b) { return a->time() < b->time(); });
}

bool AnimCurveC::wrap_time(int64_t& t, AnimKeyC*& end_key) const {
    // 64-bit, so that times near the ends of the int32 range cannot overflow; a range
    // of zero length (all keys at one time) cannot repeat.
    int64_t first = keys_.front()->time();
    int64_t last = keys_.back()->time();
    int64_t span = last - first;
    if (t < first) {
        if (repeats(before_mode_) && span > 0) {
            t = last + (t - first) % span;  // lands in (first, last]
            return true;
        }
        end_key = keys_.front();
        return false;
    }
    if (t >= last) {
        if (repeats(after_mode_) && span > 0) {
            t = first + (t - first) % span;  // lands in [first, last)
            return true;
        }
        end_key = keys_.back();
        return false;
    }
    return true;
}

size_t AnimCurveC::first_key_after(int64_t t) const {
    // Keys are kept sorted by time, so a binary search finds the segment: evaluation
    // runs for every animated parameter of every drawn effect, each frame.
    auto after = std::upper_bound(keys_.begin() + 1, keys_.end(), t,
                                  [](int64_t time, const AnimKeyC* key) { return time < key->time(); });
    return size_t(after - keys_.begin());
}

AnimKeyC* AnimCurveC::active_key(int64_t t) const {
    if (keys_.front()->time() >= t) return keys_.front();
    if (t >= keys_.back()->time()) return keys_.back();
    return keys_[first_key_after(t) - 1];
}

void AnimCurveC::evaluate_raw(int32_t time, float* out) {
    const int n = channels_;
    const size_t count = keys_.size();
    if (count == 0) {
        for (int c = 0; c < n; ++c) out[c] = 0.0f;
        return;
    }
    if (count == 1) return copy_channels(keys_[0], out, n);

    int64_t t = time;
    AnimKeyC* end_key = nullptr;
    if (!wrap_time(t, end_key)) return copy_channels(end_key, out, n);
    if (keys_.front()->time() >= t) return copy_channels(keys_.front(), out, n);
    if (keys_.back()->time() <= t) return copy_channels(keys_.back(), out, n);

    const size_t i = first_key_after(t);
    if (i == count) return copy_channels(keys_.back(), out, n);  // only an unsorted list gets here
    const AnimKeyC* prev = keys_[i - 1];
    const AnimKeyC* next = keys_[i];
    if (prev->flags() & AnimKeyC::kHold) return copy_channels(prev, out, n);

    const float u = float(t - prev->time()) / float(int64_t(next->time()) - prev->time());
    const ValueKeyC* pv = as_value(prev);
    const ValueKeyC* nv = as_value(next);
    const float s = ease(u, pv ? pv->ease_out() : 0.0f, nv ? nv->ease_in() : 0.0f);
    const float* P = values_of(prev);
    const float* N = values_of(next);

    if ((prev->flags() & AnimKeyC::kLinear) && (next->flags() & (AnimKeyC::kLinear | AnimKeyC::kHold))) {
        for (int c = 0; c < n; ++c) out[c] = P[c] + (N[c] - P[c]) * s;
        return;
    }
    const float s2 = s * s;
    const float s3 = s2 * s;
    const float h1 = 2.0f * s3 - 3.0f * s2 + 1.0f;
    const float h2 = 3.0f * s2 - 2.0f * s3;
    const float h3 = s3 - 2.0f * s2 + s;
    const float h4 = s3 - s2;
    const float* TO = out_tangents_of(prev);
    const float* TI = in_tangents_of(next);
    for (int c = 0; c < n; ++c) out[c] = h1 * P[c] + h2 * N[c] + h3 * TO[c] + h4 * TI[c];
}

void AnimCurveC::evaluate_file(int32_t time, FileRefC** handle, int32_t* local_time) {
    FileRefC* file = nullptr;
    int32_t local = 0;
    if (!keys_.empty()) {
        int64_t t = time;
        AnimKeyC* key = nullptr;
        // Outside a range that does not repeat, the end key is used and its clock runs on.
        if (keys_.size() == 1)
            key = keys_[0];
        else if (wrap_time(t, key))
            key = active_key(t);
        int32_t offset = 0;
        float scale = 1.0f;
        if (key->kind() == AnimKeyC::Kind::kFile) {
            auto* fk = static_cast<FileRefKeyC*>(key);
            file = fk->file();
            offset = fk->time_offset();
            scale = fk->time_scale();
        }
        local = truncate_to_int32(float(t + offset - key->time()) * scale);
    }
    if (handle) *handle = file;
    if (local_time) *local_time = local;
}

void AnimCurveC::evaluate_rgba(int32_t time, RgbaC& out) {
    float v[ValueKeyC::kMaxChannels] = {};
    evaluate_raw(time, v);
    out = RgbaC{v[0], v[1], v[2], v[3]};
}

void AnimCurveC::evaluate_vec3(int32_t time, float* out) {
    float v[ValueKeyC::kMaxChannels] = {};
    evaluate_raw(time, v);
    out[0] = v[0];
    out[1] = v[1];
    out[2] = v[2];
}

void AnimCurveC::evaluate_vec2(int32_t time, Vec2C& out) {
    float v[ValueKeyC::kMaxChannels] = {};
    evaluate_raw(time, v);
    out = Vec2C{v[0], v[1]};
}

float AnimCurveC::evaluate_float(int32_t time) {
    float v[ValueKeyC::kMaxChannels] = {};
    evaluate_raw(time, v);
    return v[0];
}

int32_t AnimCurveC::evaluate_int(int32_t time) { return truncate_to_int32(evaluate_float(time)); }

int32_t AnimCurveC::first_key_time() { return keys_.empty() ? 0 : keys_.front()->time(); }
int32_t AnimCurveC::last_key_time() { return keys_.empty() ? 0 : keys_.back()->time(); }
int32_t AnimCurveC::get_type() { return type_; }

void AnimCurveC::set_type(int32_t type) {
    type_ = type;
    channels_ = channels_of_type(type);
}

int32_t AnimCurveC::get_channel_count() { return channels_; }
void AnimCurveC::set_owner(EditableObjC* owner) { owner_ = owner; }
EditableObjC* AnimCurveC::get_owner() { return owner_; }

void AnimCurveC::tcb_tangents(int p, int c, int n) {
    ValueKeyC* key = as_value(keys_[size_t(c)]);
    if (!key) return;
    // Neighbours across the seam of a repeating range are shifted by its length.
    int64_t tp = keys_[size_t(p)]->time();
    int64_t tc = key->time();
    int64_t tn = keys_[size_t(n)]->time();
    int64_t first = keys_.front()->time();
    int64_t last = keys_.back()->time();
    if (tn <= tp) tn += last - first;
    if (tp >= tc) tp += first - last;

    const float k = 1.0f / (float(tn - tp) * 0.5f);
    const float dA = float(tc - tp) * k;
    const float dB = float(tn - tc) * k;
    const float T = key->tension();
    const float C = key->continuity();
    const float B = key->bias();
    const float absC = std::fabs(C);
    const float aA = dA + absC - absC * dA;
    const float aB = dB + absC - absC * dB;
    const float h = (1.0f - T) * 0.5f;
    const float w1 = h * (1.0f - C) * (1.0f + B) * aA;
    const float w2 = h * (1.0f + C) * (1.0f - B) * aA;
    const float w3 = h * (1.0f + C) * (1.0f + B) * aB;
    const float w4 = h * (1.0f - C) * (1.0f - B) * aB;

    const float* Pp = values_of(keys_[size_t(p)]);
    const float* Pc = key->values();
    const float* Pn = values_of(keys_[size_t(n)]);
    float* in = key->in_tangents();
    float* out = key->out_tangents();
    const int channels = std::min(channels_, key->channel_count());
    for (int ch = 0; ch < channels; ++ch) {
        const float D1 = Pc[ch] - Pp[ch];
        const float D2 = Pn[ch] - Pc[ch];
        in[ch] = w1 * D1 + w2 * D2;
        out[ch] = w3 * D1 + w4 * D2;
    }
}

void AnimCurveC::prepare() {
    const int count = int(keys_.size());
    if (count < 2 || type_ == kFile) return;
    if (UndoLogC* log = get_undo_log())
        for (AnimKeyC* key : keys_) log->record(key->duplicate(), UndoLogC::kChanged);

    auto channels_of = [&](const ValueKeyC* key) { return std::min(channels_, key->channel_count()); };
    // out-tangent of key i towards a successor, or in-tangent towards a predecessor,
    // when only the neighbour is smooth: ((1 - T) / 2) * (3 * (far - near) - tangent).
    auto one_sided = [&](ValueKeyC* key, const AnimKeyC* other, float* target, const float* other_tangent, bool towards_next) {
        const float half = (1.0f - key->tension()) / 2.0f;
        const float* Pk = key->values();
        const float* Po = values_of(other);
        for (int c = 0, n = channels_of(key); c < n; ++c) {
            const float D = towards_next ? Po[c] - Pk[c] : Pk[c] - Po[c];
            target[c] = half * (3.0f * D - other_tangent[c]);
        }
    };

    // Two smooth keys: a plain cubic between them, flattened by tension.
    if (count == 2 && is_smooth(keys_[0]) && is_smooth(keys_[1])) {
        ValueKeyC* k0 = as_value(keys_[0]);
        ValueKeyC* k1 = as_value(keys_[1]);
        const float* P0 = k0->values();
        const float* P1 = k1->values();
        for (int c = 0, n = channels_of(k0); c < n; ++c) k0->out_tangents()[c] = (P1[c] - P0[c]) * (1.0f - k0->tension());
        for (int c = 0, n = channels_of(k1); c < n; ++c) k1->in_tangents()[c] = (P1[c] - P0[c]) * (1.0f - k1->tension());
        return;
    }

    for (int i = 1; i <= count - 2; ++i)
        if (is_smooth(keys_[size_t(i)])) tcb_tangents(i - 1, i, i + 1);

    for (int i = 0; i <= count - 2; ++i) {
        ValueKeyC* key = as_value(keys_[size_t(i)]);
        const AnimKeyC* next = keys_[size_t(i + 1)];
        if (key && !is_smooth(key) && is_smooth(next)) one_sided(key, next, key->out_tangents(), in_tangents_of(next), true);
    }

    if (is_smooth(keys_[0])) {
        ValueKeyC* key = as_value(keys_[0]);
        if (before_mode_ == kRepeatSmooth)
            tcb_tangents(count - 2, 0, 1);
        else
            one_sided(key, keys_[1], key->out_tangents(), in_tangents_of(keys_[1]), true);
    }

    for (int i = 1; i <= count - 1; ++i) {
        ValueKeyC* key = as_value(keys_[size_t(i)]);
        const AnimKeyC* prev = keys_[size_t(i - 1)];
        if (key && !is_smooth(key) && is_smooth(prev)) one_sided(key, prev, key->in_tangents(), out_tangents_of(prev), false);
    }

    const int L = count - 1;
    if (is_smooth(keys_[size_t(L)])) {
        ValueKeyC* key = as_value(keys_[size_t(L)]);
        if (after_mode_ == kRepeatSmooth)
            tcb_tangents(L - 1, L, 1);
        else
            one_sided(key, keys_[size_t(L - 1)], key->in_tangents(), out_tangents_of(keys_[size_t(L - 1)]), false);
    }
}
