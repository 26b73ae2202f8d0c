#pragma once

#include <string>
#include <utility>
#include <vector>

#include "model/ParameterC.h"

// An integer parameter (type number 1) with an optional clamping range and labels
// (value, text) kept sorted by value. Its controller adds hold keys, so animated
// values change in steps. The virtual order is binding for plugin libraries.
class IntParamC : public ParameterC {
public:
    IntParamC();
    explicit IntParamC(EditableObjC* master);
    IntParamC(ParamGroupBaseC* owner, const char* name, int32_t value, int32_t ident, uint32_t style, bool animatable,
              int32_t minimum, int32_t maximum, int32_t increment);

    BaseObjC* create() override;
    EditableObjC* create_restore_copy(EditableObjC* master) override;
    void copy(EditableObjC* source) override;
    void restore(EditableObjC* source) override;
    int save(ChunkWriterC* writer) override;
    int load(ChunkReaderC* reader) override;
    int32_t get_type() override;
    // Increment and range as floats; a float increment is truncated toward zero.
    void set_increment(float increment) override;
    float get_increment() override;
    bool get_range(float& minimum, float& maximum) override;

    // Slots 39 to 50.
    virtual void set_range(int32_t minimum, int32_t maximum);
    virtual int32_t get_minimum();
    virtual int32_t get_maximum();
    virtual void remove_all_labels();
    // A label with that value gets the new text; otherwise the label is inserted in
    // value order.
    virtual void add_label(int32_t value, const std::string& text);
    virtual void add_label_text(int32_t value, const char* text);
    virtual int label_count();
    // Null / 0 for an index out of range.
    virtual const char* label_text(int index);
    virtual int32_t label_value(int index);
    virtual void remove_label(int32_t value);
    virtual int32_t set_value(int32_t time, int32_t value);
    virtual void get_value(int32_t time, int32_t& out);

    int32_t value_at(int32_t time) {
        int32_t v;
        get_value(time, v);
        return v;
    }
    // The stored value, which an animated parameter does not read.
    int32_t static_value() const { return value_; }

private:
    void take_values(const IntParamC& s);

    int32_t value_ = 0;
    int32_t increment_ = 1;
    int32_t minimum_ = 0;
    int32_t maximum_ = 0;
    std::vector<std::pair<int32_t, std::string>> labels_;
};
