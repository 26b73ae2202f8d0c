#pragma once

#include "model/AnimKeyC.h"

// The key of value controllers: up to four channels of value and tangents, ease and
// tension/continuity/bias. The virtual order is binding for plugin libraries.
class ValueKeyC : public AnimKeyC {
public:
    static constexpr int kMaxChannels = 4;

    // Channel counts outside 0 to 4 are brought into that range.
    explicit ValueKeyC(int channels = 1);
    ValueKeyC(int channels, EditableObjC* master);

    BaseObjC* create() override;
    EditableObjC* create_restore_copy(EditableObjC* master) override;
    void copy(EditableObjC* source) override;
    void restore(EditableObjC* source) override;
    int save(ChunkWriterC* writer) override;
    int load(ChunkReaderC* reader) override;

    // Slots 25 to 40. The arrays hold the key's channel count of floats.
    virtual float get_ease_in();
    virtual float get_ease_out();
    virtual float get_tension();
    virtual float get_continuity();
    virtual float get_bias();
    virtual void set_ease_in(float value);
    virtual void set_ease_out(float value);
    virtual void set_tension(float value);
    virtual void set_continuity(float value);
    virtual void set_bias(float value);
    virtual void get_value(float* out);
    virtual void set_value(const float* values);
    virtual void get_in_tangent(float* out);
    virtual void set_in_tangent(const float* values);
    virtual void get_out_tangent(float* out);
    virtual void set_out_tangent(const float* values);

    int channel_count() const { return channels_; }
    // Always four floats: channels beyond the key's count read 0.
    const float* values() const { return value_; }
    const float* in_tangents() const { return in_; }
    const float* out_tangents() const { return out_; }
    float* in_tangents() { return in_; }
    float* out_tangents() { return out_; }
    float ease_in() const { return ease_in_; }
    float ease_out() const { return ease_out_; }
    float tension() const { return tension_; }
    float continuity() const { return continuity_; }
    float bias() const { return bias_; }

private:
    void take_values(const ValueKeyC& s);

    int channels_;
    // The value, in-tangent and out-tangent blocks; unused channels stay 0 so that
    // evaluation can read four channels from any key.
    float value_[kMaxChannels] = {};
    float in_[kMaxChannels] = {};
    float out_[kMaxChannels] = {};
    float ease_in_ = 0.0f;
    float ease_out_ = 0.0f;
    float tension_ = 0.0f;
    float continuity_ = 0.0f;
    float bias_ = 0.0f;
};
