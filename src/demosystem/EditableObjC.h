#pragma once

#include <cstdint>

#include "demosystem/BaseObjC.h"
#include "demosystem/FamilyIdentC.h"
#include "demosystem/UndoLogC.h"

class ChunkReaderC;
class ChunkWriterC;

// The base of every document object. A restore copy (one with a master) shares the
// sub-objects of the object it was made from and never releases them; an ordinary
// object owns and releases its sub-objects. The virtual order (after BaseObjC's) is
// binding for plugin libraries.
//
// The base code lives in this header: plugin libraries derive from this class and
// carry their own copy of it, so they need the player's headers and nothing else.
class EditableObjC : public BaseObjC {
public:
    explicit EditableObjC(EditableObjC* master = nullptr) : master_(master) {}

    // A new object of the same class whose master is `master`.
    virtual EditableObjC* create_restore_copy(EditableObjC* master) = 0;
    // Deep copy of all values from an object of the same class.
    virtual void copy(EditableObjC*) {}
    // Copies the values and sub-object pointers of a restore copy; an ordinary object
    // then notifies its owner and listeners. Derived classes copy their values first
    // and then call this.
    virtual void restore(EditableObjC*) {
        if (!is_restore_copy()) notify_changed(this);
    }
    virtual EditableObjC* clone() {
        auto* copy_of_this = static_cast<EditableObjC*>(create());
        copy_of_this->copy(this);
        return copy_of_this;
    }
    virtual EditableObjC* duplicate() {
        EditableObjC* snapshot = create_restore_copy(this);
        snapshot->restore(this);
        return snapshot;
    }
    virtual EditableObjC* get_master() { return master_; }
    virtual FamilyIdentC get_base_type() { return FamilyIdentC(1, 0); }
    // 0 when nothing objected.
    virtual int32_t notify_changed(EditableObjC*) { return 0; }
    // Stores the log and returns the previous one; records this object's duplicate
    // into a new log.
    virtual UndoLogC* set_undo_log_and_record(UndoLogC* log) {
        UndoLogC* previous = undo_log_;
        undo_log_ = log;
        if (log) log->record(duplicate(), UndoLogC::kChanged);
        return previous;
    }
    virtual void set_undo_log(UndoLogC* log) { undo_log_ = log; }
    virtual UndoLogC* get_undo_log() { return undo_log_; }
    virtual int save(ChunkWriterC* writer) = 0;
    virtual int load(ChunkReaderC* reader) = 0;

    bool is_restore_copy() const { return master_ != nullptr; }

private:
    EditableObjC* master_;
    UndoLogC* undo_log_ = nullptr;
};
