#pragma once

#include <cstdint>

#include "demosystem/HeldObjC.h"

// The editor's dialog that lets the user pick an importer when several accept a file.
// The player never holds one. The virtual order (after HeldObjC's) is binding.
class ImporterChooserC : public HeldObjC {
public:
    // The identifier under which the demo interface finds the chooser.
    static ClassIdentC ident() { return ClassIdentC(0, 1001); }

    ClassIdentC held_ident() override { return ident(); }

    // One line per importer, with its index among the offered ones.
    virtual void add_line(int32_t index, const char* text) = 0;
    virtual void set_file_name(const char* name) = 0;
    // Shows the choice; true when the user confirmed one.
    virtual bool run() = 0;
    virtual int32_t chosen_index() = 0;
    // True when the choice holds for every further file of the batch.
    virtual bool applies_to_all() = 0;
};
