#pragma once

#include <cstdint>
#include <vector>

#include "demosystem/EditableObjC.h"

class AnimKeyC;

// Switches a layer or an effect on and off in time: a start offset within the parent's
// time and keys relative to it; keys 0 and 1 bound the first on-interval, keys 2 and 3
// the second, and so on (an unpaired last key opens nothing). The virtual order is
// binding for plugin libraries.
class TimeSpanC : public EditableObjC {
public:
    TimeSpanC();
    explicit TimeSpanC(EditableObjC* master);
    ~TimeSpanC() override;

    BaseObjC* create() override;
    EditableObjC* create_restore_copy(EditableObjC* master) override;
    void copy(EditableObjC* source) override;
    void restore(EditableObjC* source) override;
    FamilyIdentC get_base_type() override;
    int save(ChunkWriterC* writer) override;
    int load(ChunkReaderC* reader) override;

    // Slots 18 to 28. Absolute times are in the parent's time (key time + offset).
    virtual int32_t get_offset();
    virtual void set_offset(int32_t offset);
    virtual int key_count();
    virtual AnimKeyC* key_at(int index);
    // Without an undo log the key is released; an undo log receives it instead.
    virtual void remove_key(int index);
    virtual int32_t key_time(int index);
    virtual void set_key_time(int index, int32_t time);
    // The index of the first key at that absolute time, -1 for none.
    virtual int find_key(int32_t time);
    virtual AnimKeyC* add_key(int32_t time);
    virtual void sort_keys();
    virtual bool is_active(int32_t time);

    // The active test on a parent time that may lie outside the int32 range.
    bool active_at(int64_t time) const;
    int32_t offset() const { return offset_; }

private:
    void release_keys();

    int32_t offset_ = 0;
    std::vector<AnimKeyC*> keys_;
};
