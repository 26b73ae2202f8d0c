#pragma once

#include <cstdint>
#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <utility>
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

// A surface of an LwoModel. Colour textures are image blocks on the colour channel of
// the clip `color_clip` (1-based, 0 none); `alpha_clip` adds an image block on the
// transparency channel; `reflection_clip` is the surface's reflection image (RIMG).
struct LwoSurface {
    std::string name = "Default";
    std::string comment;  // CMNT: the option text ("TEXID=3;TEXFN=add")
    float color[3] = {0.7843f, 0.7843f, 0.7843f};
    float diffuse = 1.0f;
    float luminosity = 0.0f;
    float specular = 0.0f;
    float transparency = 0.0f;
    float smoothing_degrees = 0.0f;  // SMAN; 0 gives flat faces
    bool double_sided = false;
    uint32_t color_clip = 0;
    uint16_t projection = 5;  // 0 planar, 5 UV
    uint16_t axis = 2;
    uint16_t wrap_width = 1, wrap_height = 1;  // 0 reset, 1 repeat, 2 mirror, 3 edge
    bool texture_enabled = true;
    bool world_coordinates = false;
    float texture_size[3] = {1, 1, 1};
    std::string uv_map = "uv";
    uint32_t alpha_clip = 0;
    uint32_t reflection_clip = 0;
};

// One layer of polygons with surfaces, still-image clips, an optional UV map (one UV
// per point) and weight maps, written as an LWO2 file by bytes(). Polygons list their
// corners as LightWave does: clockwise seen from the side they face.
struct LwoModel {
    struct Polygon {
        std::vector<uint32_t> corners;
        uint16_t surface = 0;
    };
    std::vector<std::array<float, 3>> points;
    std::vector<Polygon> polygons;
    std::vector<LwoSurface> surfaces{LwoSurface{}};
    std::vector<std::string> clips;  // still image file names; clip i + 1
    std::vector<std::array<float, 2>> uvs;  // empty: no UV map; else one per point
    std::string uv_name = "uv";
    std::vector<std::pair<std::string, std::vector<float>>> weight_maps;  // one weight per point

    void add_polygon(std::vector<uint32_t> corners, uint16_t surface = 0) {
        polygons.push_back(Polygon{std::move(corners), surface});
    }

    std::string bytes() const {
        LwoWriter w;
        w.begin_form();
        w.begin_chunk("TAGS");
        for (const LwoSurface& s : surfaces) w.s0(s.name);
        w.end();
        for (size_t c = 0; c < clips.size(); ++c) {
            w.begin_chunk("CLIP");
            w.u4(uint32_t(c + 1));
            w.begin_sub("STIL");
            w.s0(clips[c]);
            w.end();
            w.end();
        }
        w.begin_chunk("LAYR");
        w.u2(0);
        w.u2(0);
        w.vec(0, 0, 0);
        w.s0("layer");
        w.end();
        w.begin_chunk("PNTS");
        for (const auto& p : points) w.vec(p[0], p[1], p[2]);
        w.end();
        if (!points.empty()) {
            std::array<float, 3> lo = points[0], hi = points[0];
            for (const auto& p : points)
                for (int i = 0; i < 3; ++i) {
                    lo[size_t(i)] = std::min(lo[size_t(i)], p[size_t(i)]);
                    hi[size_t(i)] = std::max(hi[size_t(i)], p[size_t(i)]);
                }
            w.begin_chunk("BBOX");
            w.vec(lo[0], lo[1], lo[2]);
            w.vec(hi[0], hi[1], hi[2]);
            w.end();
        }
        w.begin_chunk("POLS");
        w.id("FACE");
        for (const Polygon& p : polygons) {
            w.u2(uint32_t(p.corners.size()));
            for (uint32_t c : p.corners) w.vx(c);
        }
        w.end();
        w.begin_chunk("PTAG");
        w.id("SURF");
        for (size_t f = 0; f < polygons.size(); ++f) {
            w.vx(uint32_t(f));
            w.u2(polygons[f].surface);
        }
        w.end();
        if (!uvs.empty()) {
            w.begin_chunk("VMAP");
            w.id("TXUV");
            w.u2(2);
            w.s0(uv_name);
            for (size_t p = 0; p < uvs.size(); ++p) {
                w.vx(uint32_t(p));
                w.f4(uvs[p][0]);
                w.f4(uvs[p][1]);
            }
            w.end();
        }
        for (const auto& [name, weights] : weight_maps) {
            w.begin_chunk("VMAP");
            w.id("WGHT");
            w.u2(1);
            w.s0(name);
            for (size_t p = 0; p < weights.size(); ++p) {
                w.vx(uint32_t(p));
                w.f4(weights[p]);
            }
            w.end();
        }
        for (const LwoSurface& s : surfaces) {
            w.begin_chunk("SURF");
            w.s0(s.name);
            w.s0("");
            w.begin_sub("COLR");
            w.vec(s.color[0], s.color[1], s.color[2]);
            w.vx(0);
            w.end();
            const std::pair<const char*, float> scalars[] = {
                {"DIFF", s.diffuse}, {"LUMI", s.luminosity}, {"SPEC", s.specular}, {"TRAN", s.transparency}};
            for (const auto& [id, value] : scalars) {
                w.begin_sub(id);
                w.f4(value);
                w.vx(0);
                w.end();
            }
            if (s.smoothing_degrees > 0) {
                w.begin_sub("SMAN");
                w.f4(s.smoothing_degrees * 0.017453292f);
                w.end();
            }
            if (s.double_sided) {
                w.begin_sub("SIDE");
                w.u2(3);
                w.end();
            }
            if (!s.comment.empty()) {
                w.begin_sub("CMNT");
                w.s0(s.comment);
                w.end();
            }
            if (s.reflection_clip) {
                w.begin_sub("RIMG");
                w.vx(s.reflection_clip);
                w.end();
            }
            if (s.color_clip) write_image_block(w, s, "COLR", s.color_clip);
            if (s.alpha_clip) write_image_block(w, s, "TRAN", s.alpha_clip);
            w.end();
        }
        w.end_form();
        return w.str();
    }

    static void write_image_block(LwoWriter& w, const LwoSurface& s, const char* channel, uint32_t clip) {
        w.begin_sub("BLOK");
        w.begin_sub("IMAP");
        w.s0("\x80");
        w.begin_sub("CHAN");
        w.id(channel);
        w.end();
        w.begin_sub("ENAB");
        w.u2(s.texture_enabled ? 1 : 0);
        w.end();
        w.end();
        w.begin_sub("TMAP");
        w.begin_sub("CNTR");
        w.vec(0, 0, 0);
        w.vx(0);
        w.end();
        w.begin_sub("SIZE");
        w.vec(s.texture_size[0], s.texture_size[1], s.texture_size[2]);
        w.vx(0);
        w.end();
        w.begin_sub("ROTA");
        w.vec(0, 0, 0);
        w.vx(0);
        w.end();
        w.begin_sub("CSYS");
        w.u2(s.world_coordinates ? 1 : 0);
        w.end();
        w.end();
        w.begin_sub("PROJ");
        w.u2(s.projection);
        w.end();
        w.begin_sub("AXIS");
        w.u2(s.axis);
        w.end();
        w.begin_sub("IMAG");
        w.vx(clip);
        w.end();
        w.begin_sub("WRAP");
        w.u2(s.wrap_width);
        w.u2(s.wrap_height);
        w.end();
        if (s.projection == 5) {
            w.begin_sub("VMAP");
            w.s0(s.uv_map);
            w.end();
        }
        w.end();
    }
};

// An axis-aligned cube of edge 2 x `half` centred at (cx, cy, cz) in LightWave space,
// six quads of surface 0 facing outward, with a UV map spanning each face.
inline LwoModel make_cube_model(float half = 0.5f, float cx = 0, float cy = 0, float cz = 0) {
    LwoModel m;
    for (uint32_t i = 0; i < 8; ++i)
        m.points.push_back({cx + (i & 1 ? half : -half), cy + (i & 2 ? half : -half), cz + (i & 4 ? -half : half)});
    // Each face counter-clockwise from outside once z is mirrored; LightWave lists it
    // the other way round.
    const uint32_t faces[6][4] = {{4, 5, 7, 6}, {1, 0, 2, 3}, {5, 1, 3, 7}, {0, 4, 6, 2}, {6, 7, 3, 2}, {0, 1, 5, 4}};
    for (const auto& f : faces) m.add_polygon({f[3], f[2], f[1], f[0]});
    for (uint32_t i = 0; i < 8; ++i) m.uvs.push_back({i & 1 ? 1.0f : 0.0f, i & 2 ? 1.0f : 0.0f});
    return m;
}

// A square of edge 2 x `half` in the plane z = `z` (LightWave space), facing -z (toward
// a camera at a smaller z looking along +z), with UVs (0,0) ... (1,1) over it.
inline LwoModel make_quad_model(float half = 1.0f, float z = 0.0f) {
    LwoModel m;
    m.points = {{-half, half, z}, {half, half, z}, {half, -half, z}, {-half, -half, z}};
    m.add_polygon({0, 1, 2, 3});
    m.uvs = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
    return m;
}

}  // namespace testing_helpers
