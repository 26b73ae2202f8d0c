#pragma once

#include <cstddef>
#include <vector>

class EditableObjC;

// Records objects for undo. Only an editor attaches one; the player never does. This
// log keeps what it is given, in order, so that the recording operations can be seen.
class UndoLogC {
public:
    enum Reason { kChanged = 0, kAdded = 2, kRemoved = 3 };

    UndoLogC() = default;
    UndoLogC(const UndoLogC&) = delete;
    UndoLogC& operator=(const UndoLogC&) = delete;
    // Releases the restore copies it holds (added and removed objects are only noted).
    virtual ~UndoLogC();

    // A restore copy (reason kChanged), which the log then owns, or an object that was
    // added or removed (not owned).
    virtual void record(EditableObjC* object, int reason);

    int count() const { return int(entries_.size()); }
    EditableObjC* object_at(int index) const { return entries_[std::size_t(index)].object; }
    int reason_at(int index) const { return entries_[std::size_t(index)].reason; }

private:
    struct Entry {
        EditableObjC* object;
        int reason;
    };
    std::vector<Entry> entries_;
};
