#pragma once

#include "demosystem/BaseObjC.h"
#include "demosystem/ClassIdentC.h"

// An object that an editor hands to the demo interface to keep (hold) and that
// plugins find again by its identifier. Released by the interface when it goes.
// The virtual order (after BaseObjC's) is binding for plugin libraries.
class HeldObjC : public BaseObjC {
public:
    virtual ClassIdentC held_ident() = 0;
};
