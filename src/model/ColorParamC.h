#pragma once

#include "model/ParameterC.h"
#include "demosystem/RgbaC.h"

// A colour parameter (type number 5); components are always held within 0 to 1. The
// virtual order is binding for plugin libraries.
class ColorParamC : public ParameterC {
public:
    ColorParamC();
    explicit ColorParamC(EditableObjC* master);
    ColorParamC(ParamGroupBaseC* owner, const char* name, const RgbaC& value, int32_t ident, uint32_t style,
                bool animatable);

    BaseObjC* create() override;
    EditableObjC* create_restore_copy(EditableObjC* master) override;
    void copy(EditableObjC* source) override;
    void restore(EditableObjC* source) override;
    int save(ChunkWriterC* writer) override;
    int load(ChunkReaderC* reader) override;
    int32_t get_type() override;
    // The increment is fixed at 1/256 and the range at 0 to 1.
    void set_increment(float increment) override;
    float get_increment() override;
    bool get_range(float& minimum, float& maximum) override;

    // Slots 39 and 40.
    virtual int32_t set_value(int32_t time, const RgbaC& value);
    virtual void get_value(int32_t time, RgbaC& out);

    RgbaC value_at(int32_t time) {
        RgbaC v;
        get_value(time, v);
        return v;
    }
    // The stored value, which an animated parameter does not read.
    const RgbaC& static_value() const { return value_; }

private:
    RgbaC value_{0.0f, 0.0f, 0.0f, 1.0f};
};
