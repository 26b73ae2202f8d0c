#pragma once

#include <cstdint>
#include <string>

#include "demosystem/EditableObjC.h"

class AnimCurveC;
class AnimKeyC;
class ParamGroupBaseC;

// One named, typed, optionally animated value of an effect. Effects make their
// parameters with defaults and limits in their constructors; a document only supplies
// values, matched by identifier and type number. An animated parameter answers from its
// controller, a static one from its stored value. The virtual order is binding for
// plugin libraries.
class ParameterC : public EditableObjC {
public:
    enum Flag : uint32_t {
        kDefaultFlags = 0x80,
        kAnimated = 0x100,
        kAnimatable = 0x200,
        kClamped = 0x400,
        kFileParam = 0x800,
    };
    // Type numbers (slot 25); a group stores each parameter with it.
    enum TypeNumber : int32_t { kTypeInt = 1, kTypeFloat = 2, kTypeVector2 = 3, kTypeColor = 5, kTypeFile = 7 };

    ~ParameterC() override;

    FamilyIdentC get_base_type() override;
    // Forwards to the owner group.
    int32_t notify_changed(EditableObjC* changed) override;

    // Slots 18 to 38.
    virtual void set_flags(uint32_t flags);
    virtual void add_flags(uint32_t flags);
    virtual void remove_flags(uint32_t flags);
    virtual void toggle_flags(uint32_t flags);
    virtual uint32_t get_flags();
    // Values below 1 are stored as 1.
    virtual void set_step_count(int32_t count);
    virtual int32_t get_step_count();
    virtual int32_t get_type() = 0;
    virtual void set_name(const char* name);
    virtual const char* get_name();
    // The parameter takes ownership; the controller it held is released.
    virtual void set_controller(AnimCurveC* controller);
    virtual AnimCurveC* get_controller();
    virtual void set_increment(float increment);
    virtual float get_increment();
    // Answers whether the value is clamped to the range.
    virtual bool get_range(float& minimum, float& maximum);
    virtual void set_ident(int32_t ident);
    virtual int32_t get_ident();
    virtual void set_style(uint32_t style);
    virtual uint32_t get_style();
    virtual void set_owner(ParamGroupBaseC* owner);
    virtual ParamGroupBaseC* get_owner();

    uint32_t flags() const { return flags_; }
    int32_t ident() const { return ident_; }
    bool is_animated() const { return (flags_ & kAnimated) != 0; }

protected:
    // A restore copy: no controller of its own.
    explicit ParameterC(EditableObjC* master);
    // The default and full constructors make the controller of the kind's type.
    ParameterC(ParamGroupBaseC* owner, const char* name, int32_t ident, uint32_t style, bool animatable,
               int32_t controller_type);

    // Whether a read at a time comes from the controller.
    bool reads_controller() const;
    // The key to change when a value is set on an animated parameter: the key at that
    // time, else a new one. Controller and key are recorded first when a log is
    // attached.
    AnimKeyC* key_to_set(int32_t time);
    // Stores channel values into the key at a time and recomputes the tangents.
    void set_key_values(int32_t time, const float* values);
    int32_t notify_owner();
    // The kinds with a range clamp exactly when its two ends differ.
    void set_clamped(bool clamped) { flags_ = clamped ? flags_ | kClamped : flags_ & ~uint32_t(kClamped); }

    void copy_common(ParameterC& source);
    void restore_common(ParameterC& source);
    // Chunk 0x1000: flags, step count, and (when asked) the controller inside it.
    int save_common(ChunkWriterC* writer, bool with_controller);
    int load_common(ChunkReaderC* reader, bool with_controller);

    uint32_t flags_ = kDefaultFlags;

private:
    int32_t ident_ = 0;
    uint32_t style_ = 0;
    int32_t step_count_ = 60;
    AnimCurveC* controller_ = nullptr;
    std::string name_;
    ParamGroupBaseC* owner_ = nullptr;
};

// Holds v within [lo, hi] (no requirement that lo <= hi).
template <typename T>
T clamp_to_range(T v, T lo, T hi) {
    return v < lo ? lo : (v > hi ? hi : v);
}
