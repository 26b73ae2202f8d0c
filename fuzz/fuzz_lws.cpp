// The scene reader on arbitrary text. Objects named by the scene come from a file
// source that serves two small objects from memory ("a.lwo" with one layer, "b.lwo"
// with two) and never touches the disk; no trace folder is given, so nothing is
// written either.
#include <cstddef>
#include <cstdint>
#include <string>

#include "helpers/LwoWriter.h"
#include "lightwave/LWScene.h"
#include "support/FileSourceC.h"
#include "support/RuntimeException.h"

namespace {

std::string object(int layers) {
    testing_helpers::LwoWriter w;
    w.begin_form();
    for (int i = 0; i < layers; ++i) {
        w.begin_chunk("LAYR");
        w.u2(uint32_t(i));
        w.u2(0);
        w.vec(0, 0, 0);
        w.s0(i ? "back" : "front");
        w.end();
        w.begin_chunk("PNTS");
        w.vec(0, 0, 0);
        w.vec(1, 0, 0);
        w.vec(0, 1, 0);
        w.end();
        w.begin_chunk("POLS");
        w.id("FACE");
        w.u2(3);
        w.vx(0);
        w.vx(1);
        w.vx(2);
        w.end();
    }
    w.end_form();
    return w.str();
}

vexcode::FileSourceC* objects() {
    static vexcode::FileSourceC* source = [] {
        auto* s = new vexcode::FileSourceC;
        s->set_mode(vexcode::FileSourceC::kCacheOnly);
        std::string a = object(1), b = object(2);
        s->add_to_cache("a.lwo", a.data(), int32_t(a.size()));
        s->add_to_cache("b.lwo", b.data(), int32_t(b.size()));
        return s;
    }();
    return source;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 0x7FFFFFFF) return 0;
    try {
        importlw::LWScene scene("fuzz.lws", data, int32_t(size), *objects(), nullptr);
    } catch (const vexcode::RuntimeException&) {
    }
    return 0;
}
