/*
 * Out-of-line bodies of the document object base. clone builds a fresh object through create and
 * deep-copies into it. duplicate builds a restore copy whose master is this object and fills it
 * through restore; that restore copy is the snapshot an undo log records.
 */
#include "demosystem/EditableObjC.h"

#include "demosystem/UndoLogC.h"

void EditableObjC::copy(EditableObjC*) {}

void EditableObjC::restore(EditableObjC*) {
    // Derived classes copy their values first and then call this; only an ordinary
    // object tells its owner and listeners.
    if (!is_restore_copy()) notify_changed(this);
}

EditableObjC* EditableObjC::clone() {
    auto* copy_of_this = static_cast<EditableObjC*>(create());
    copy_of_this->copy(this);
    return copy_of_this;
}

EditableObjC* EditableObjC::duplicate() {
    EditableObjC* snapshot = create_restore_copy(this);
    snapshot->restore(this);
    return snapshot;
}

EditableObjC* EditableObjC::get_master() { return master_; }

FamilyIdentC EditableObjC::get_base_type() { return FamilyIdentC(1, 0); }

int32_t EditableObjC::notify_changed(EditableObjC*) { return 0; }

UndoLogC* EditableObjC::set_undo_log_and_record(UndoLogC* log) {
    UndoLogC* previous = undo_log_;
    undo_log_ = log;
    // The duplicate is a restore copy, so its restore sends no change notification. A null log
    // only detaches the object and records nothing.
    if (log) log->record(duplicate(), 0);
    return previous;
}

void EditableObjC::set_undo_log(UndoLogC* log) { undo_log_ = log; }

UndoLogC* EditableObjC::get_undo_log() { return undo_log_; }
