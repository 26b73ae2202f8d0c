#pragma once

#include <cstdint>

#include "demosystem/EditableObjC.h"

// A key: a time and flags. Time segments hold keys of this class; value and file
// controllers hold the two derived kinds. The virtual order is binding for plugin
// libraries.
class AnimKeyC : public EditableObjC {
public:
    enum Flag : uint32_t {
        kSelected = 0x1,  // editor state, never saved
        kLinear = 0x2,    // the segment towards a linear neighbour is a straight blend
        kSmooth = 0x4,    // tangents come from tension, continuity and bias
        kHold = 0x8,      // the value stays until the next key
        kFileKey = 0x10,
    };
    // Which class a key is, so that controllers can read a key's data without a
    // dynamic cast: a document can put any kind of key into any controller.
    enum class Kind : uint8_t { kTime, kValue, kFile };

    AnimKeyC();
    explicit AnimKeyC(EditableObjC* master);

    BaseObjC* create() override;
    EditableObjC* create_restore_copy(EditableObjC* master) override;
    void copy(EditableObjC* source) override;
    void restore(EditableObjC* source) override;
    FamilyIdentC get_base_type() override;
    // The key's record: raw fields without a chunk of their own.
    int save(ChunkWriterC* writer) override;
    int load(ChunkReaderC* reader) override;

    // Slots 18 to 24.
    virtual int32_t get_time();
    virtual void set_time(int32_t time);
    virtual void set_flags(uint32_t flags);
    virtual void add_flags(uint32_t flags);
    virtual void remove_flags(uint32_t flags);
    virtual void toggle_flags(uint32_t flags);
    virtual uint32_t get_flags();

    Kind kind() const { return kind_; }
    int32_t time() const { return time_; }
    uint32_t flags() const { return flags_; }
    // False after a load met a record version it does not know; the key then holds
    // nothing from the document and its owner drops it.
    bool record_understood() const { return record_understood_; }

protected:
    AnimKeyC(Kind kind, uint32_t flags, EditableObjC* master);
    // The flags as records store them: one byte, without the selection.
    uint8_t saved_flags() const { return uint8_t(flags_ & 0xFF & ~uint32_t(kSelected)); }

    int32_t time_ = 0;
    uint32_t flags_ = 0;
    bool record_understood_ = true;

private:
    Kind kind_;
};
