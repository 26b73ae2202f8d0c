#pragma once

#include <cstdint>
#include <vector>

#include "demosystem/EditableObjC.h"
#include "demosystem/RgbaC.h"
#include "demosystem/Vec2C.h"

class AnimKeyC;
class FileRefC;

// A keyframe controller: a time-ordered list of owned keys evaluated at any tick time
// (hold, linear, or eased Hermite with tension/continuity/bias tangents), repeating or
// holding outside the key range; file controllers switch handles and start local
// clocks. Evaluation allocates nothing. The virtual order is binding for plugin
// libraries.
class AnimCurveC : public EditableObjC {
public:
    enum Type : int32_t { kNone = 0, kInt = 1, kFloat = 2, kVector2 = 3, kVector3 = 4, kColor = 5, kFile = 6 };
    // Before and after modes: 2 repeats the key range, 3 also makes the tangents
    // continuous across the seam; anything else holds the end key's value.
    enum Mode : int32_t { kHoldEnds = 1, kRepeat = 2, kRepeatSmooth = 3 };

    explicit AnimCurveC(int32_t type = kNone);
    explicit AnimCurveC(EditableObjC* master);
    ~AnimCurveC() override;

    BaseObjC* create() override;
    EditableObjC* create_restore_copy(EditableObjC* master) override;
    void copy(EditableObjC* source) override;
    void restore(EditableObjC* source) override;
    FamilyIdentC get_base_type() override;
    // Forwards to the parameter that holds the controller.
    int32_t notify_changed(EditableObjC* changed) override;
    int save(ChunkWriterC* writer) override;
    int load(ChunkReaderC* reader) override;

    // Slots 18 to 42.
    virtual int key_count();
    virtual AnimKeyC* key_at(int index);
    // Without an undo log the key is released; an undo log receives it instead.
    virtual void remove_key(int index);
    virtual AnimKeyC* key_at_time(int32_t time);
    virtual AnimKeyC* add_key(int32_t time);
    virtual void set_before_mode(int32_t mode);
    virtual void set_after_mode(int32_t mode);
    virtual int32_t get_before_mode();
    virtual int32_t get_after_mode();
    virtual void sort_keys();
    virtual void prepare();
    virtual void evaluate_file(int32_t time, FileRefC** handle, int32_t* local_time);
    virtual void evaluate_rgba(int32_t time, RgbaC& out);
    virtual void evaluate_vec3(int32_t time, float* out);
    virtual void evaluate_vec2(int32_t time, Vec2C& out);
    virtual float evaluate_float(int32_t time);
    virtual int32_t evaluate_int(int32_t time);
    // Writes the channel count of floats.
    virtual void evaluate_raw(int32_t time, float* out);
    virtual int32_t first_key_time();
    virtual int32_t last_key_time();
    virtual int32_t get_type();
    virtual void set_type(int32_t type);
    virtual int32_t get_channel_count();
    virtual void set_owner(EditableObjC* owner);
    virtual EditableObjC* get_owner();

    // Appends a key the controller then owns; the caller sorts and prepares.
    void append_key(AnimKeyC* key) { keys_.push_back(key); }

    // The channel count a type gives: 0 for types 0, 6 and unknown ones.
    static int32_t channels_of_type(int32_t type);

private:
    void release_keys();
    // The index of the first key after time t, searched from the second key on; the
    // key count when none is.
    size_t first_key_after(int64_t t) const;
    // The key that a file controller uses at a time already brought into range.
    AnimKeyC* active_key(int64_t time) const;
    // Brings a time outside the key range into it when the mode repeats; false when
    // the end key holds instead (and then `end_key` is set).
    bool wrap_time(int64_t& time, AnimKeyC*& end_key) const;
    void tcb_tangents(int p, int c, int n);

    std::vector<AnimKeyC*> keys_;
    int32_t before_mode_ = kHoldEnds;
    int32_t after_mode_ = kHoldEnds;
    int32_t channels_ = 0;
    int32_t type_ = kNone;
    EditableObjC* owner_ = nullptr;
};
