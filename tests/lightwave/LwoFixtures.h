#pragma once

// Objects written with the LWO2 writer, shared by the reader's tests and the fuzz seeds.
#include <cstdint>
#include <string>

#include "helpers/LwoWriter.h"

namespace lwo_fixtures {

using testing_helpers::LwoWriter;

inline void layer(LwoWriter& w, uint16_t number, const char* name, int parent = -1) {
    w.begin_chunk("LAYR");
    w.u2(number);
    w.u2(0);
    w.vec(0, 0, 0);
    w.s0(name);
    if (parent >= 0) w.u2(uint32_t(parent));
    w.end();
}

inline void points(LwoWriter& w, int n) {
    w.begin_chunk("PNTS");
    for (int i = 0; i < n; ++i) w.vec(float(i), float(i) * 2, float(i) * 3);
    w.end();
}

// Wraps chunks written by `body` in a FORM.
template <typename Body>
inline std::string object(Body body) {
    LwoWriter w;
    w.begin_form();
    body(w);
    w.end_form();
    return w.str();
}

// An object with something of every kind the reader keeps.
inline std::string rich_object() {
    return object([](LwoWriter& w) {
        w.begin_chunk("TAGS");
        w.s0("Body");
        w.s0("Fins");
        w.end();
        layer(w, 0, "hull");
        points(w, 5);
        w.begin_chunk("BBOX");
        w.vec(-1, -2, -3);
        w.vec(4, 5, 6);
        w.end();
        w.begin_chunk("POLS");
        w.id("FACE");
        w.u2(3);
        w.vx(0);
        w.vx(1);
        w.vx(2);
        w.u2(4);
        w.vx(1);
        w.vx(2);
        w.vx(3);
        w.vx(4);
        w.end();
        w.begin_chunk("PTAG");
        w.id("SURF");
        w.vx(0);
        w.u2(1);
        w.end();
        w.begin_chunk("PTAG");
        w.id("SMGP");
        w.vx(1);
        w.u2(0x0104);
        w.end();
        w.begin_chunk("VMAP");
        w.id("TXUV");
        w.u2(2);
        w.s0("uv");
        w.vx(2);
        w.f4(0.25f);
        w.f4(0.75f);
        w.end();
        w.begin_chunk("VMAD");
        w.id("TXUV");
        w.u2(2);
        w.s0("uv");
        w.vx(2);
        w.vx(1);
        w.f4(0.5f);
        w.f4(0.125f);
        w.end();
        w.begin_chunk("VMAP");
        w.id("WGHT");
        w.u2(1);
        w.s0("arm");
        w.vx(4);
        w.f4(0.9f);
        w.end();
        layer(w, 1, "bones", 0);
        points(w, 3);
        w.begin_chunk("POLS");
        w.id("BONE");
        w.u2(2);
        w.vx(0);
        w.vx(1);
        w.u2(2);
        w.vx(1);
        w.vx(2);
        w.end();
        w.begin_chunk("PTAG");
        w.id("SURF");
        w.vx(1);
        w.u2(0);
        w.end();
        w.begin_chunk("ENVL");
        w.vx(1);
        w.begin_sub("PRE ");
        w.u2(2);
        w.end();
        w.begin_sub("POST");
        w.u2(5);
        w.end();
        w.begin_sub("KEY ");
        w.f4(0.0f);
        w.f4(1.0f);
        w.end();
        w.begin_sub("SPAN");
        w.id("TCB ");
        w.f4(0.1f);
        w.f4(0.2f);
        w.f4(0.3f);
        w.end();
        w.begin_sub("KEY ");
        w.f4(2.0f);
        w.f4(3.0f);
        w.end();
        w.begin_sub("SPAN");
        w.id("BEZ2");
        w.f4(1);
        w.f4(2);
        w.f4(3);
        w.f4(4);
        w.end();
        w.begin_sub("NAME");
        w.s0("Fins.Diffuse");
        w.end();
        w.end();
        w.begin_chunk("CLIP");
        w.u4(7);
        w.begin_sub("STIL");
        w.s0("C:textures/fin.tga");
        w.end();
        w.begin_sub("BRIT");
        w.f4(0.5f);
        w.vx(0);
        w.end();
        w.end();
        w.begin_chunk("CLIP");
        w.u4(8);
        w.begin_sub("ISEQ");
        w.u1(3);
        w.u1(1);
        w.u2(2);
        w.u2(10);
        w.u2(20);
        w.s0("frames/f");
        w.s0(".png");
        w.end();
        w.end();
        w.begin_chunk("SURF");
        w.s0("Body");
        w.s0("");
        w.begin_sub("COLR");
        w.vec(0.1f, 0.2f, 0.3f);
        w.vx(0);
        w.end();
        w.begin_sub("SIDE");
        w.u2(3);
        w.end();
        w.begin_sub("SMAN");
        w.f4(1.5f);
        w.end();
        w.begin_sub("CMNT");
        w.s0("shiny");
        w.end();
        w.begin_sub("BLOK");
        w.begin_sub("IMAP");
        w.s0("\x80");
        w.begin_sub("CHAN");
        w.id("BUMP");
        w.end();
        w.begin_sub("ENAB");
        w.u2(0);
        w.end();
        w.begin_sub("OPAC");
        w.u2(2);
        w.f4(0.5f);
        w.vx(0);
        w.end();
        w.end();
        w.begin_sub("TMAP");
        w.begin_sub("CNTR");
        w.vec(1, 2, 3);
        w.vx(0);
        w.end();
        w.begin_sub("SIZE");
        w.vec(4, 5, 6);
        w.vx(0);
        w.end();
        w.begin_sub("OREF");
        w.s0("(none)");
        w.end();
        w.begin_sub("CSYS");
        w.u2(1);
        w.end();
        w.end();
        w.begin_sub("PROJ");
        w.u2(5);
        w.end();
        w.begin_sub("IMAG");
        w.vx(7);
        w.end();
        w.begin_sub("WRAP");
        w.u2(2);
        w.u2(0);
        w.end();
        w.begin_sub("VMAP");
        w.s0("uv");
        w.end();
        w.end();
        w.end();
        w.begin_chunk("SURF");
        w.s0("Fins");
        w.s0("Body");
        w.begin_sub("DIFF");
        w.f4(0.6f);
        w.vx(1);
        w.end();
        w.end();
        w.begin_chunk("DESC");
        w.s0("a ship");
        w.end();
    });
}

}  // namespace lwo_fixtures
