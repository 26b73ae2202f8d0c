#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace testing_helpers {

// Writes LWO2 objects byte by byte, big-endian, as a modeller would: chunks with a
// 32-bit length, sub-chunks with a 16-bit one, both padded to even lengths. Lengths
// are patched when a chunk ends, so a test states only the contents. The raw
// primitives stay public so tests can also write what a modeller should not.
class LwoWriter {
public:
    void u1(uint32_t v) { bytes.push_back(uint8_t(v)); }
    void u2(uint32_t v) {
        u1(v >> 8);
        u1(v);
    }
    void u4(uint32_t v) {
        u2(v >> 16);
        u2(v);
    }
    void id(const char* four) { bytes.insert(bytes.end(), four, four + 4); }
    void f4(float f) {
        uint32_t bits;
        std::memcpy(&bits, &f, 4);
        u4(bits);
    }
    void vec(float x, float y, float z) {
        f4(x);
        f4(y);
        f4(z);
    }
    // The short form below 0xFF00, else (or when asked) the four-byte form.
    void vx(uint32_t index, bool long_form = false) {
        if (index < 0xFF00 && !long_form)
            u2(index);
        else
            u4(0xFF000000u | index);
    }
    void s0(const std::string& text) {
        bytes.insert(bytes.end(), text.begin(), text.end());
        u1(0);
        if ((text.size() + 1) & 1) u1(0);
    }
    void raw(const std::string& b) { bytes.insert(bytes.end(), b.begin(), b.end()); }

    // FORM LWO2 around everything written until end_form().
    void begin_form() {
        id("FORM");
        open_.push_back({bytes.size(), 4});
        u4(0);
        id("LWO2");
    }
    void end_form() { close(false); }
    void begin_chunk(const char* four) {
        id(four);
        open_.push_back({bytes.size(), 4});
        u4(0);
    }
    void begin_sub(const char* four) {
        id(four);
        open_.push_back({bytes.size(), 2});
        u2(0);
    }
    // Patches the length and pads an odd one (unless told not to, for damaged files).
    void end(bool pad = true) { close(pad); }

    std::string str() const { return std::string(bytes.begin(), bytes.end()); }

    std::vector<uint8_t> bytes;

private:
    struct Open {
        size_t at;
        int width;
    };
    void close(bool pad) {
        Open o = open_.back();
        open_.pop_back();
        size_t n = bytes.size() - o.at - size_t(o.width);
        for (int i = 0; i < o.width; ++i) bytes[o.at + size_t(i)] = uint8_t(n >> (8 * (o.width - 1 - i)));
        if (pad && (n & 1)) u1(0);
    }
    std::vector<Open> open_;
};

// A grid object for tests and benchmarks: one layer of quads (`faces` of them) over a
// square grid of points, two surfaces ("Hull" and, on every fifth quad, "Glass"), a UV
// map of every point and a weight map of every third.
inline std::string make_grid_object(uint32_t faces) {
    uint32_t side = 2;
    while ((side - 1) * (side - 1) < faces) ++side;
    LwoWriter w;
    w.begin_form();
    w.begin_chunk("TAGS");
    w.s0("Hull");
    w.s0("Glass");
    w.end();
    w.begin_chunk("LAYR");
    w.u2(0);
    w.u2(0);
    w.vec(0, 0, 0);
    w.s0("grid");
    w.end();
    w.begin_chunk("PNTS");
    for (uint32_t y = 0; y < side; ++y)
        for (uint32_t x = 0; x < side; ++x) w.vec(float(x), float(y), float((x * 7 + y * 3) % 5) * 0.1f);
    w.end();
    w.begin_chunk("BBOX");
    w.vec(0, 0, 0);
    w.vec(float(side - 1), float(side - 1), 0.4f);
    w.end();
    w.begin_chunk("POLS");
    w.id("FACE");
    for (uint32_t f = 0; f < faces; ++f) {
        uint32_t x = f % (side - 1), y = f / (side - 1);
        uint32_t p = y * side + x;
        w.u2(4);
        w.vx(p);
        w.vx(p + 1);
        w.vx(p + side + 1);
        w.vx(p + side);
    }
    w.end();
    w.begin_chunk("PTAG");
    w.id("SURF");
    for (uint32_t f = 0; f < faces; ++f) {
        w.vx(f);
        w.u2(f % 5 == 0 ? 1 : 0);
    }
    w.end();
    w.begin_chunk("VMAP");
    w.id("TXUV");
    w.u2(2);
    w.s0("uv");
    for (uint32_t p = 0; p < side * side; ++p) {
        w.vx(p);
        w.f4(float(p % side) / float(side));
        w.f4(float(p / side) / float(side));
    }
    w.end();
    w.begin_chunk("VMAP");
    w.id("WGHT");
    w.u2(1);
    w.s0("weight");
    for (uint32_t p = 0; p < side * side; p += 3) {
        w.vx(p);
        w.f4(0.5f);
    }
    w.end();
    for (const char* name : {"Hull", "Glass"}) {
        w.begin_chunk("SURF");
        w.s0(name);
        w.s0("");
        w.begin_sub("COLR");
        w.vec(0.2f, 0.4f, 0.6f);
        w.vx(0);
        w.end();
        w.begin_sub("DIFF");
        w.f4(0.8f);
        w.vx(0);
        w.end();
        w.end();
    }
    w.end_form();
    return w.str();
}

}  // namespace testing_helpers
