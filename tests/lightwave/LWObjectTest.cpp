#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "helpers/LwoWriter.h"
#include "lightwave/LwoFixtures.h"
#include "lightwave/LWObject.h"
#include "lightwave/TraceText.h"
#include "support/FileSourceC.h"
#include "support/ParseException.h"

using importlw::LWObject;
using importlw::TraceText;
using testing_helpers::LwoWriter;
using namespace lwo_fixtures;

namespace {

std::unique_ptr<LWObject> read(const std::string& bytes, TraceText* trace = nullptr, int level = 0) {
    return std::make_unique<LWObject>("t.lwo", reinterpret_cast<const uint8_t*>(bytes.data()), int32_t(bytes.size()),
                                      trace, level);
}

// The message of the ParseException that reading throws; "" when it reads.
std::string failure(const std::string& bytes) {
    try {
        read(bytes);
    } catch (const importlw::ParseException& e) {
        return e.message();
    }
    return "";
}

}  // namespace

TEST(LWObject, ReadsBackWhatWasWritten) {
    auto o = read(rich_object());
    ASSERT_EQ(o->layers.count(), 2);
    const importlw::LWLayer& hull = *o->layers[0];
    EXPECT_STREQ(hull.name.text(), "hull");
    EXPECT_EQ(hull.parent, 0xFFFF);
    ASSERT_EQ(hull.points.count(), 5);
    EXPECT_EQ(hull.points[4].z, 12.0f);
    EXPECT_EQ(hull.bbox_min[2], -3.0f);
    EXPECT_EQ(hull.bbox_max[0], 4.0f);
    ASSERT_EQ(hull.faces.count(), 2);
    EXPECT_EQ(hull.faces[1].first, 3);
    EXPECT_EQ(hull.faces[1].corner_count, 4);
    EXPECT_EQ(hull.corners.count(), 7);
    EXPECT_EQ(hull.corners[6], 4u);
    // Tag 1 ("Fins") is surface 1; the face without a tag keeps 0xFFFF.
    EXPECT_EQ(hull.faces[0].surface, 1);
    EXPECT_EQ(hull.faces[1].surface, 0xFFFF);
    EXPECT_EQ(hull.faces[1].smoothing_group, 0x0104);
    EXPECT_EQ(hull.smoothing_groups, 0x0104);

    ASSERT_EQ(hull.uv_maps.count(), 1);
    const importlw::LWUVMap& uv = *hull.uv_maps[0];
    ASSERT_EQ(uv.uvs.count(), 6);  // one per point, then the VMAD pair
    EXPECT_EQ(uv.uvs[2].u, 0.25f);
    EXPECT_EQ(uv.uvs[5].v, 0.125f);
    // Corner 1 of face 1 is point 2: it now uses the per-polygon pair; the corner of
    // face 0 on the same point keeps the point's pair.
    ASSERT_EQ(uv.corner_uv.count(), 7);
    EXPECT_EQ(uv.corner_uv[4], 5u);
    EXPECT_EQ(uv.corner_uv[2], 2u);
    ASSERT_EQ(hull.weight_maps.count(), 1);
    EXPECT_EQ(hull.weight_maps[0]->weights.count(), 5);
    EXPECT_EQ(hull.weight_maps[0]->weights[4], 0.9f);
    EXPECT_EQ(hull.weight_maps[0]->weights[0], 0.0f);

    const importlw::LWLayer& bones = *o->layers[1];
    EXPECT_EQ(bones.parent, 0);
    ASSERT_EQ(bones.bones.count(), 2);
    EXPECT_EQ(bones.bones[1].second, 2);
    EXPECT_EQ(bones.bones[1].tag, 0);  // tag 0 "Body" is surface 0
    EXPECT_EQ(bones.bones[0].tag, 0xFFFF);

    ASSERT_EQ(o->clips.count(), 2);
    EXPECT_EQ(o->clips[0]->index, 7u);
    EXPECT_STREQ(o->clips[0]->still_name.text(), "C:/textures/fin.tga");
    EXPECT_EQ(o->clips[0]->brightness, 0.5f);
    EXPECT_EQ(o->clips[1]->type, importlw::LWClip::kSequence);
    EXPECT_EQ(o->clips[1]->digits, 3);
    EXPECT_EQ(o->clips[1]->end, 20);
    EXPECT_STREQ(o->clips[1]->suffix.text(), ".png");

    ASSERT_EQ(o->surfaces.count(), 2);
    const importlw::LWSurface& body = *o->surfaces[0];
    EXPECT_EQ(body.color.channels[2].value, 0.3f);
    EXPECT_TRUE(body.double_sided);
    EXPECT_EQ(body.max_smoothing_angle, 1.5f);
    EXPECT_STREQ(body.comment.text(), "shiny");
    EXPECT_EQ(body.glossiness.channels[0].value, 0.4f);  // a default
    ASSERT_EQ(body.blocks.count(), 1);
    const importlw::LWTextureBlock& b = *body.blocks[0];
    EXPECT_STREQ(b.ordinal.text(), "\x80");
    EXPECT_EQ(b.channel, 9);
    EXPECT_FALSE(b.enabled);
    EXPECT_EQ(b.opacity_type, 2);
    EXPECT_EQ(b.opacity, 0.5f);
    EXPECT_EQ(b.transform.channels[1].value, 2.0f);
    EXPECT_EQ(b.transform.channels[3].value, 0.0f);
    EXPECT_EQ(b.transform.channels[8].value, 6.0f);
    EXPECT_STREQ(b.reference_object.text(), "(none)");
    EXPECT_EQ(b.coordinate_system, 1);
    EXPECT_EQ(b.projection, 5);
    EXPECT_EQ(b.image, 7u);
    EXPECT_EQ(b.wrap_width, 2);
    EXPECT_EQ(b.wrap_height, 0);
    EXPECT_STREQ(b.uv_map_name.text(), "uv");

    // "Fins" starts as a copy of "Body", blocks and all, then takes envelope 1.
    const importlw::LWSurface& fins = *o->surfaces[1];
    EXPECT_STREQ(fins.name.text(), "Fins");
    EXPECT_STREQ(fins.comment.text(), "shiny");
    EXPECT_EQ(fins.blocks.count(), 1);
    EXPECT_NE(fins.blocks[0], body.blocks[0]);
    const vexcode::Envelope& diffuse = fins.diffuse.channels[0];
    EXPECT_EQ(diffuse.value, 0.6f);
    ASSERT_EQ(diffuse.keys.count(), 2);
    EXPECT_EQ(diffuse.pre, 2);
    EXPECT_EQ(diffuse.post, 5);
    EXPECT_EQ(diffuse.keys[0].p2, 0.3f);
    EXPECT_EQ(diffuse.keys[1].time, 2.0f);
    EXPECT_EQ(diffuse.keys[1].value, 3.0f);
    EXPECT_EQ(diffuse.keys[1].shape, vexcode::EnvelopeKey::kBezier2D);
    EXPECT_EQ(diffuse.keys[1].p3, 4.0f);
    EXPECT_TRUE(body.diffuse.channels[0].keys.count() == 0);

    EXPECT_STREQ(o->description.text(), "a ship");
    EXPECT_STREQ(o->file_name.text(), "");
}

TEST(LWObject, ReadsThroughTheFileSource) {
    vexcode::FileSourceC source;
    source.set_mode(vexcode::FileSourceC::kCacheOnly);
    std::string bytes = rich_object();
    source.add_to_cache("ship.lwo", bytes.data(), int32_t(bytes.size()));
    LWObject o("SHIP.lwo", source);
    EXPECT_EQ(o.layers.count(), 2);
    try {
        LWObject missing("gone.lwo", source);
        FAIL();
    } catch (const importlw::ParseException& e) {
        EXPECT_STREQ(e.message(), "LWO2-Parser (gone.lwo): Unable to load file!");
    }
}

// The level-1 dump, line by line, for a chunk of each kind.
TEST(LWObject, TraceAtLevelOne) {
    TraceText trace;
    read(rich_object(), &trace, 1);
    std::vector<std::string> lines;
    std::istringstream in(trace.text());
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    auto after = [&](const std::string& first, size_t n) {
        for (size_t i = 0; i < lines.size(); ++i)
            if (lines[i] == first) return std::vector<std::string>(lines.begin() + long(i) + 1, lines.begin() + long(std::min(lines.size(), i + 1 + n)));
        ADD_FAILURE() << "no line \"" << first << "\"";
        return std::vector<std::string>{};
    };
    EXPECT_EQ(lines[0], "FORM length=" + std::to_string(rich_object().size() - 8));
    EXPECT_EQ(after("  TAGS length=12", 2), (std::vector<std::string>{"       0: \"Body\"", "       1: \"Fins\""}));
    EXPECT_EQ(after("  LAYR length=22", 5),
              (std::vector<std::string>{"    Layer name:  \"hull\"", "    Mesh id:     0", "    Parent id:   65535",
                                        "    Flags:       0x0000 ", "    Pivot X Y Z: 0.0000    0.0000    0.0000"}));
    EXPECT_EQ(after("  PNTS length=60", 2),
              (std::vector<std::string>{"    Vertices: 5", "       0  X Y Z:    0.0000    0.0000    0.0000"}));
    EXPECT_EQ(after("  BBOX length=24", 2), (std::vector<std::string>{"    Min X Y Z:   -1.0000   -2.0000   -3.0000",
                                                                    "    Max X Y Z:    4.0000    5.0000    6.0000"}));
    EXPECT_EQ(after("  POLS length=22", 4),
              (std::vector<std::string>{"    Id code: FACE", "    Faces: 2", "       0 [3]:      0      1      2 ",
                                        "       1 [4]:      1      2      3      4 "}));
    EXPECT_EQ(after("  POLS length=16", 4), (std::vector<std::string>{"    Id code: BONE", "    Bones: 2",
                                                                    "       0 [2]:      0      1",
                                                                    "       1 [2]:      1      2"}));
    EXPECT_EQ(after("  PTAG length=8", 2), (std::vector<std::string>{"    Id code: SURF", "      face    0:   1  \"Fins\""}));
    EXPECT_EQ(after("  VMAD length=22", 4),
              (std::vector<std::string>{"    Id code: TXUV", "    Dimension: 2", "    Name: \"uv\"",
                                        "      face 1     vertex 2     U V:    0.5000    0.1250"}));
    EXPECT_EQ(after("  ENVL length=114", 9),
              (std::vector<std::string>{"    Index: 1", "    PRE  length=2", "      Behavior: Repeat", "    POST length=2",
                                        "      Behavior: Linear", "    KEY  length=8", "      Time:     0.0000",
                                        "      Value:    1.0000", "    SPAN length=16"}));
    EXPECT_EQ(after("    SPAN length=16", 1), (std::vector<std::string>{"      TCB:   0.1000  0.2000  0.3000"}));
    EXPECT_EQ(after("  CLIP length=42", 6),
              (std::vector<std::string>{"    Index: 7", "    STIL length=20", "      Clip type: Still image",
                                        "      File name: \"C:/textures/fin.tga\"", "    BRIT length=6",
                                        "      Brightness:  0.5000"}));
    EXPECT_EQ(after("    COLR length=14", 2), (std::vector<std::string>{"      Base Color R G B:  0.1000  0.2000  0.3000",
                                                                     "      Envelope index: 0"}));
    EXPECT_EQ(after("    SIDE length=2", 1), (std::vector<std::string>{"      Polygon Sideness: Front and back"}));
    EXPECT_EQ(after("      IMAP length=34", 7),
              (std::vector<std::string>{"        Ordinal: 80", "        CHAN length=4", "          Channel: Bump",
                                        "        ENAB length=2", "          Enable: No", "        OPAC length=8",
                                        "          Type:    Difference"}));
    EXPECT_EQ(after("        CNTR length=14", 2),
              (std::vector<std::string>{"          Position X Y Z:    1.0000    2.0000    3.0000",
                                        "          Envelope index: 0"}));
    EXPECT_EQ(after("      WRAP length=4", 2),
              (std::vector<std::string>{"        Image wrap width:  Mirror", "        Image wrap height: Reset"}));
    EXPECT_EQ(after("  DESC length=8", 1), (std::vector<std::string>{"    Description line: \"a ship\""}));
}

TEST(LWObject, TraceAtLevelTwoDumpsSkippedBytes) {
    std::string bytes = object([](LwoWriter& w) {
        w.begin_chunk("ZZZZ");
        w.raw("abcdefghijklmnopqrstu\x01");
        w.end();
        w.begin_chunk("\x01XYZ");
        w.end();
    });
    TraceText trace;
    read(bytes, &trace, 2);
    EXPECT_STREQ(trace.text(),
                 "FORM length=42\n"
                 "  ZZZZ length=22\n"
                 "    61 62 63 64 65 66 67 68 69 6a 6b 6c 6d 6e 6f 70 71 72 73 74  \"abcdefghijklmnopqrst\"\n"
                 "    75 01                                                        \"u.\"\n"
                 "  .XYZ (0x0158595a) length=0\n");
}

// Each row: the object, and the message it fails with ("" reads).
TEST(LWObject, EdgeCasesOfTheFormat) {
    struct Row {
        const char* what;
        std::string bytes;
        const char* message;
    };
    std::string odd_unpadded = object([](LwoWriter& w) {
        w.begin_chunk("ABCD");
        w.raw("abc");
        w.end(false);
    });
    std::vector<Row> rows = {
        {"another form type", std::string("FORM\0\0\0\4LWOB", 12), "This is not a LWO2 file."},
        {"no FORM", std::string("RIFF\0\0\0\4LWO2", 12), "Bad signature! This is not an IFF85/LWO2 file."},
        {"empty", "", "Read out of bounds. File is corrupt!"},
        {"odd chunk without its pad byte at the end", odd_unpadded, "Read out of bounds. File is corrupt!"},
        {"points before any layer", object([](LwoWriter& w) { points(w, 1); }),
         "Request for non-existing mesh. File is corrupt."},
        {"tags for a layer without faces", object([](LwoWriter& w) {
             layer(w, 0, "");
             w.begin_chunk("PTAG");
             w.id("SURF");
             w.end();
         }),
         "Mesh has no or unsupported polygons."},
        {"a bone of three points", object([](LwoWriter& w) {
             layer(w, 0, "");
             points(w, 3);
             w.begin_chunk("POLS");
             w.id("BONE");
             w.u2(3);
             w.vx(0);
             w.vx(1);
             w.vx(2);
             w.end();
         }),
         "Bad POLS-BONE chunk! (numvert=3)"},
        {"a corner beyond the points", object([](LwoWriter& w) {
             layer(w, 0, "");
             points(w, 3);
             w.begin_chunk("POLS");
             w.id("FACE");
             w.u2(3);
             w.vx(0);
             w.vx(1);
             w.vx(3);
             w.end();
         }),
         "Read out of bounds. File is corrupt!"},
        {"a UV map of three dimensions", object([](LwoWriter& w) {
             layer(w, 0, "");
             w.begin_chunk("VMAP");
             w.id("TXUV");
             w.u2(3);
             w.end();
         }),
         "Illegal dimension in VMAP-TXUV chunk. lwo-file is corrupt!"},
        {"a weight map of two", object([](LwoWriter& w) {
             layer(w, 0, "");
             w.begin_chunk("VMAP");
             w.id("WGHT");
             w.u2(2);
             w.end();
         }),
         "Illegal dimension in VMAP-WGHT chunk. lwo-file is corrupt!"},
        {"VMAD of one dimension", object([](LwoWriter& w) {
             layer(w, 0, "");
             w.begin_chunk("VMAD");
             w.id("TXUV");
             w.u2(1);
             w.end();
         }),
         "Illegal dimension in VMAD-TXUV chunk. lwo-file is corrupt!"},
        {"VMAD without its map", object([](LwoWriter& w) {
             layer(w, 0, "");
             w.begin_chunk("VMAD");
             w.id("TXUV");
             w.u2(2);
             w.s0("uv");
             w.end();
         }),
         "VMAD without VMAP chunk! File is corrupt!"},
        {"an unknown key shape", object([](LwoWriter& w) {
             w.begin_chunk("ENVL");
             w.vx(1);
             w.begin_sub("SPAN");
             w.id("CUBE");
             w.end();
             w.end();
         }),
         "Unknown envelope shape (0x43554245)."},
        {"behaviour 6", object([](LwoWriter& w) {
             w.begin_chunk("ENVL");
             w.vx(1);
             w.begin_sub("POST");
             w.u2(6);
             w.end();
             w.end();
         }),
         "Unknown PRE/POST behavious (6) in envelope!"},
        {"a missing envelope", object([](LwoWriter& w) {
             w.begin_chunk("SURF");
             w.s0("s");
             w.s0("");
             w.begin_sub("LUMI");
             w.f4(1);
             w.vx(4);
             w.end();
             w.end();
         }),
         "Request for nonexisting envelope index 4."},
        {"a texture channel outside the ten", object([](LwoWriter& w) {
             w.begin_chunk("SURF");
             w.s0("s");
             w.s0("");
             w.begin_sub("BLOK");
             w.begin_sub("PROC");
             w.s0("\x80");
             w.begin_sub("CHAN");
             w.id("SHRP");
             w.end();
             w.end();
             w.end();
             w.end();
         }),
         "Unknown texture channel in CHAN chunk!"},
        {"a chunk longer than the file", std::string("FORM\0\0\0\x14LWO2DESC\x7f\xff\xff\xf0", 20),
         "Read out of bounds. File is corrupt!"},
        {"a huge point count", std::string("FORM\0\0\0\x26LWO2LAYR\0\0\0\x12", 20) + std::string(18, '\0') +
                                   std::string("PNTS\xff\xff\xff\xfc", 8),
         "Read out of bounds. File is corrupt!"},
        {"a text without its NUL", std::string("FORM\0\0\0\x10LWO2DESC\0\0\0\4abcd", 24),
         "Read out of bounds. File is corrupt!"},
        {"unknown chunks and sub-chunks are skipped", object([](LwoWriter& w) {
             w.begin_chunk("ICON");
             w.raw("xyz");
             w.end();
             w.begin_chunk("SURF");
             w.s0("s");
             w.s0("");
             w.begin_sub("VCOL");
             w.raw("12345");
             w.end();
             w.end();
             layer(w, 0, "");
             w.begin_chunk("POLS");
             w.id("PTCH");
             w.u2(1);
             w.end();
         }),
         ""},
    };
    for (const Row& r : rows) {
        std::string got = failure(r.bytes);
        EXPECT_EQ(got, *r.message ? std::string("LWO2-Parser (t.lwo): ") + r.message : "") << r.what;
    }
}

TEST(LWObject, PrimitiveForms) {
    // VX: FF 01 23 45 is index 0x012345, 12 34 is 0x1234; an S0 of two or three
    // characters fills four bytes; a LAYR of 4 + 12 + 2 bytes has no parent; the
    // upper six bits of a corner count are flags.
    LwoWriter w;
    w.begin_form();
    w.begin_chunk("LAYR");
    w.u2(3);
    w.u2(1);
    w.vec(1, 2, 3);
    w.s0("");
    w.end();
    EXPECT_EQ(w.bytes.size(), 12u + 8 + 18);
    w.begin_chunk("PNTS");
    for (int i = 0; i < 0x1235; ++i) w.vec(0, 0, 0);
    w.end();
    w.begin_chunk("POLS");
    w.id("FACE");
    w.u2(0x8004);
    w.raw(std::string("\xff\x00\x00\x01", 4));
    w.raw(std::string("\x12\x34", 2));
    w.vx(0);
    w.vx(0x1000, true);
    w.end();
    w.begin_chunk("TAGS");
    size_t before = w.bytes.size();
    w.s0("ab");
    w.s0("abc");
    EXPECT_EQ(w.bytes.size() - before, 8u);
    w.end();
    w.end_form();
    auto o = read(w.str());
    const importlw::LWLayer& l = *o->layers[0];
    EXPECT_EQ(l.parent, 0xFFFF);
    EXPECT_EQ(l.flags, 1);
    EXPECT_EQ(l.pivot[2], 3.0f);
    ASSERT_EQ(l.faces.count(), 1);
    EXPECT_EQ(l.faces[0].corner_count, 4);
    EXPECT_EQ(l.corners[0], 1u);
    EXPECT_EQ(l.corners[1], 0x1234u);
    EXPECT_EQ(l.corners[3], 0x1000u);

    // The long form keeps only the low 24 bits: FF 01 23 45.
    LwoWriter v;
    v.begin_form();
    layer(v, 0, "");
    v.begin_chunk("PNTS");
    for (int i = 0; i < 0x12346; ++i) v.vec(0, 0, 0);
    v.end();
    v.begin_chunk("POLS");
    v.id("FACE");
    v.u2(1);
    v.raw(std::string("\xff\x01\x23\x45", 4));
    v.end();
    v.end_form();
    EXPECT_EQ(read(v.str())->layers[0]->corners[0], 0x012345u);
}

TEST(LWObject, SurfacesTagsAndEnvelopes) {
    auto envelope = [](LwoWriter& w, uint32_t index, float value) {
        w.begin_chunk("ENVL");
        w.vx(index);
        w.begin_sub("KEY ");
        w.f4(0);
        w.f4(value);
        w.end();
        w.begin_sub("SPAN");
        w.id("LINE");
        w.end();
        w.begin_sub("KEY ");
        w.f4(1);
        w.f4(value * 2);
        w.end();
        w.begin_sub("SPAN");
        w.id("STEP");
        w.end();
        w.begin_sub("KEY ");  // a KEY without a SPAN adds nothing
        w.f4(9);
        w.f4(9);
        w.end();
        w.end();
    };
    auto o = read(object([&](LwoWriter& w) {
        w.begin_chunk("TAGS");
        w.s0("A");
        w.s0("B");
        w.s0("C");
        w.end();
        layer(w, 0, "");
        points(w, 1);
        w.begin_chunk("POLS");
        w.id("FACE");
        for (int i = 0; i < 4; ++i) {
            w.u2(1);
            w.vx(0);
        }
        w.end();
        w.begin_chunk("PTAG");
        w.id("SURF");
        for (uint32_t i = 0; i < 4; ++i) {
            w.vx(i);
            w.u2(i);  // tag 3 lies beyond the list
        }
        w.vx(70000);  // a polygon beyond the list is ignored
        w.u2(0);
        w.end();
        for (uint32_t i = 1; i <= 6; ++i) envelope(w, i + 2, float(i));
        for (const char* name : {"B", "A"}) {
            w.begin_chunk("SURF");
            w.s0(name);
            w.s0("");
            w.begin_sub("COLR");
            w.vec(0.5f, 0.6f, 0.7f);
            w.vx(3);
            w.end();
            w.begin_sub("RFOP");
            w.u2(9);
            w.end();
            w.begin_sub("TROP");
            w.u2(3);
            w.end();
            w.end();
        }
    }));
    const importlw::LWLayer& l = *o->layers[0];
    // A, B, C: A is surface 1, B surface 0, C names none (0).
    EXPECT_EQ(l.faces[0].surface, 1);
    EXPECT_EQ(l.faces[1].surface, 0);
    EXPECT_EQ(l.faces[2].surface, 0);
    EXPECT_EQ(l.faces[3].surface, 0xFFFF);
    const importlw::LWSurface& s = *o->surfaces[0];
    EXPECT_EQ(s.reflection_options, 4);
    EXPECT_EQ(s.transparency_options, 3);
    // Envelopes 3, 4, 5 went to red, green, blue; then the file's values.
    for (int c = 0; c < 3; ++c) {
        const vexcode::Envelope& e = s.color.channels[c];
        ASSERT_EQ(e.keys.count(), 2) << c;
        EXPECT_EQ(e.keys[0].value, float(c + 1));
        EXPECT_EQ(e.keys[1].value, float(2 * (c + 1)));
        EXPECT_EQ(e.keys[1].shape, vexcode::EnvelopeKey::kStepped);
        EXPECT_EQ(e.value, 0.5f + 0.1f * float(c));
    }
}

TEST(LWObject, FileNameNormalisation) {
    struct Row {
        const char* in;
        const char* out;
    } rows[] = {{"C:images/a.tga", "C:/images/a.tga"}, {"C:/images/a.tga", "C:/images/a.tga"},
                {"C:\\images\\a.tga", "C:\\images\\a.tga"}, {"images/a.tga", "images/a.tga"},
                {"C:", "C:/"}, {"C", "C"}, {"", ""}};
    for (const Row& r : rows) {
        auto o = read(object([&](LwoWriter& w) {
            w.begin_chunk("CLIP");
            w.u4(1);
            w.begin_sub("STCC");
            w.u2(1);
            w.u2(2);
            w.s0(r.in);
            w.end();
            w.begin_sub("STIL");
            w.s0(r.in);
            w.end();
            w.end();
        }));
        EXPECT_STREQ(o->clips[0]->still_name.text(), r.out) << r.in;
        EXPECT_STREQ(o->clips[0]->cycle_name.text(), r.out) << r.in;
    }
}

TEST(LWObject, LayersOfManyChunksAndManyCorners) {
    // Two FACE chunks in one layer: the second's polygons point at their own corners.
    auto o = read(object([](LwoWriter& w) {
        for (int n = 0; n < 3; ++n) {
            std::string name = "l";
            name += char('0' + n);
            layer(w, uint16_t(n), name.c_str());
            points(w, 300);
            for (int chunk = 0; chunk < 2; ++chunk) {
                w.begin_chunk("POLS");
                w.id("FACE");
                w.u2(300);
                for (int i = 0; i < 300; ++i) w.vx(uint32_t((i + chunk) % 300));
                w.end();
            }
        }
    }));
    ASSERT_EQ(o->layers.count(), 3);
    const importlw::LWLayer& l = *o->layers[2];
    ASSERT_EQ(l.faces.count(), 2);
    EXPECT_EQ(l.faces[1].corner_count, 300);
    EXPECT_EQ(l.faces[1].first, 300);
    EXPECT_EQ(l.corners[l.faces[1].first], 1u);
}

// Every prefix of a full object fails with the parser's message (or reads, when the
// cut falls exactly at the form's end); never anything else.
TEST(LWObject, TruncatedAnywhere) {
    std::string bytes = rich_object();
    for (size_t n = 0; n < bytes.size(); ++n) {
        std::string cut = bytes.substr(0, n);
        try {
            read(cut);
            ADD_FAILURE() << "a cut at " << n << " read";
        } catch (const importlw::ParseException& e) {
            EXPECT_EQ(std::string(e.message()).rfind("LWO2-Parser (t.lwo): ", 0), 0u) << n;
        }
    }
    // A form whose length claims less than the file holds stops at its own end.
    std::string shorter = bytes;
    shorter[7] = 4;
    shorter[6] = shorter[5] = shorter[4] = 0;
    EXPECT_EQ(read(shorter)->layers.count(), 0);
}
