#pragma once

class EditableObjC;

// Records objects for undo. Only an editor attaches one; the player never does. This
// minimal log keeps what it was given so that the operations that record can be seen.
class UndoLogC {
public:
    virtual ~UndoLogC();
    // Takes ownership of `object` (a restore copy or a new object); reason 0 for a
    // change, 2 for an addition, 3 for a removal.
    virtual void record(EditableObjC* object, int reason);
};
