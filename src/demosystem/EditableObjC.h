#pragma once

#include <cstdint>

#include "demosystem/BaseObjC.h"
#include "demosystem/FamilyIdentC.h"

class ChunkReaderC;
class ChunkWriterC;
class UndoLogC;

// The base of every document object. A restore copy (one with a master) shares the
// sub-objects of the object it was made from and never releases them; an ordinary
// object owns and releases its sub-objects. The virtual order (after BaseObjC's) is
// binding for plugin libraries.
class EditableObjC : public BaseObjC {
public:
    explicit EditableObjC(EditableObjC* master = nullptr) : master_(master) {}

    // A new object of the same class whose master is `master`.
    virtual EditableObjC* create_restore_copy(EditableObjC* master) = 0;
    // Deep copy of all values from an object of the same class.
    virtual void copy(EditableObjC* source);
    // Copies the values and sub-object pointers of a restore copy; an ordinary object
    // then notifies its owner and listeners.
    virtual void restore(EditableObjC* source);
    virtual EditableObjC* clone();
    virtual EditableObjC* duplicate();
    virtual EditableObjC* get_master();
    virtual FamilyIdentC get_base_type();
    // 0 when nothing objected.
    virtual int32_t notify_changed(EditableObjC* changed);
    // Stores the log and returns the previous one; records this object's duplicate
    // into a new log.
    virtual UndoLogC* set_undo_log_and_record(UndoLogC* log);
    virtual void set_undo_log(UndoLogC* log);
    virtual UndoLogC* get_undo_log();
    virtual int save(ChunkWriterC* writer) = 0;
    virtual int load(ChunkReaderC* reader) = 0;

    bool is_restore_copy() const { return master_ != nullptr; }

private:
    EditableObjC* master_;
    UndoLogC* undo_log_ = nullptr;
};
