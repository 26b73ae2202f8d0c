/*
 * Keeps recorded objects in order and, when destroyed, releases only the kChanged restore copies,
 * which it owns.
 */
#include "demosystem/UndoLogC.h"

#include "demosystem/EditableObjC.h"

UndoLogC::~UndoLogC() {
    for (const Entry& e : entries_)
        if (e.reason == kChanged && e.object) e.object->release();
}

void UndoLogC::record(EditableObjC* object, int reason) { entries_.push_back(Entry{object, reason}); }
