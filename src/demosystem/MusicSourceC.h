#pragma once

#include <cstdint>

#include "demosystem/HeldObjC.h"

// What the player tells effects about its music, so that an effect can draw the music
// itself (the Shader effect's spectrum): the file, and the demo time of the frame being
// drawn, which is the same whether the frame is played or rendered. The player hands one
// to every demo interface it makes; plugins find it with find_held(ident()). The virtual
// order (after HeldObjC's) is binding for plugin libraries.
class MusicSourceC : public HeldObjC {
public:
    static ClassIdentC ident() { return ClassIdentC(0x4D757369, 0x63000001); }

    BaseObjC* create() override { return nullptr; }
    ClassIdentC held_ident() override { return ident(); }

    // The music file's path; empty when the document names none or it is not there.
    // Valid until the next call.
    virtual const char* music_path() = 0;
    // The demo time (ticks of the top scene) of the frame being drawn.
    virtual int32_t demo_time() = 0;
};
