#pragma once

#include "model/ParameterC.h"
#include "demosystem/Vec2C.h"

// A two-component parameter (type number 3), clamped per component when its range is
// set. The virtual order is binding for plugin libraries.
class Vector2ParamC : public ParameterC {
public:
    Vector2ParamC();
    explicit Vector2ParamC(EditableObjC* master);
    Vector2ParamC(ParamGroupBaseC* owner, const char* name, const Vec2C& value, int32_t ident, uint32_t style,
                  bool animatable, const Vec2C& minimum, const Vec2C& maximum, float increment);

    BaseObjC* create() override;
    EditableObjC* create_restore_copy(EditableObjC* master) override;
    void copy(EditableObjC* source) override;
    void restore(EditableObjC* source) override;
    int save(ChunkWriterC* writer) override;
    int load(ChunkReaderC* reader) override;
    int32_t get_type() override;
    void set_increment(float increment) override;
    float get_increment() override;
    // The x components of the range.
    bool get_range(float& minimum, float& maximum) override;

    // Slots 39 to 43.
    virtual void set_range(const Vec2C& minimum, const Vec2C& maximum);
    virtual Vec2C get_minimum();
    virtual Vec2C get_maximum();
    virtual int32_t set_value(int32_t time, const Vec2C& value);
    virtual void get_value(int32_t time, Vec2C& out);

    Vec2C value_at(int32_t time) {
        Vec2C v;
        get_value(time, v);
        return v;
    }
    // The stored value, which an animated parameter does not read.
    const Vec2C& static_value() const { return value_; }

private:
    Vec2C clamped(Vec2C v) const;
    void take_values(const Vector2ParamC& s);

    Vec2C value_;
    Vec2C minimum_;
    Vec2C maximum_;
    float increment_ = 0.01f;
};
