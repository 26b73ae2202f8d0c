#pragma once

#include "model/ParameterC.h"

// A float parameter (type number 2) with an optional clamping range. The virtual
// order is binding for plugin libraries.
class FloatParamC : public ParameterC {
public:
    FloatParamC();
    explicit FloatParamC(EditableObjC* master);
    FloatParamC(ParamGroupBaseC* owner, const char* name, float value, int32_t ident, uint32_t style, bool animatable,
                float minimum, float maximum, float increment);

    BaseObjC* create() override;
    EditableObjC* create_restore_copy(EditableObjC* master) override;
    void copy(EditableObjC* source) override;
    void restore(EditableObjC* source) override;
    int save(ChunkWriterC* writer) override;
    int load(ChunkReaderC* reader) override;
    int32_t get_type() override;
    void set_increment(float increment) override;
    float get_increment() override;
    bool get_range(float& minimum, float& maximum) override;

    // Slots 39 to 43. Setting clamps when the range is set, stores the static value,
    // keys it when animated, and answers the owner's notification result.
    virtual void set_range(float minimum, float maximum);
    virtual float get_minimum();
    virtual float get_maximum();
    virtual int32_t set_value(int32_t time, float value);
    virtual void get_value(int32_t time, float& out);

    float value_at(int32_t time) {
        float v;
        get_value(time, v);
        return v;
    }
    // The stored value, which an animated parameter does not read.
    float static_value() const { return value_; }

private:
    void take_values(const FloatParamC& s);

    float value_ = 0.0f;
    float minimum_ = 0.0f;
    float maximum_ = 0.0f;
    float increment_ = 0.01f;
};
