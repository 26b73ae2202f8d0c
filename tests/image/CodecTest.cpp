/*
 * Tests the image codecs reached through readBitmapWithCodec and codecForId: the table that maps
 * file extensions to codec numbers, and for TGA, PCX, PNG and JPEG the layouts each decodes, the
 * message it leaves in lastCodecError when it refuses, failure on every truncated prefix, and for
 * TGA and PCX that a written file reads back in the format the file keeps. Test files are built
 * byte by byte with tgaHeader and pcxHeader or made by the pictures encoders, and decode bundles
 * result, bitmap and message.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <png.h>
#include <zlib.h>

#include "PictureEncoders.h"
#include "image/Bitmap.h"
#include "image/BitmapCodec.h"
#include "image/BitmapCodecs.h"
#include "image/PictureDecode.h"
#include "support/MemoryInputStream.h"
#include "support/MemoryOutputStream.h"

using namespace vexcode;
using pictures::Bytes;

namespace {

// Holds one decode's result together with the message read right after it, whether or not it
// succeeded.
struct Decoded {
    bool ok = false;
    std::unique_ptr<Bitmap> bitmap;
    std::string error;
};

Decoded decode(int codec, const Bytes& bytes) {
    Decoded d;
    d.bitmap = std::make_unique<Bitmap>();
    MemoryInputStream in(bytes.data(), int32_t(bytes.size()));
    d.ok = readBitmapWithCodec(*d.bitmap, in, codec);
    d.error = lastCodecError();
    return d;
}

// Copies only width × bytes per pixel from each row, so pitch padding never enters a comparison
// and bitmaps of different alignment compare equal.
Bytes pixelsOf(const Bitmap& b) {
    Bytes out;
    for (int32_t y = 0; y < b.height(); ++y) out.insert(out.end(), b.row(y), b.row(y) + b.width() * b.bytesPerPixel());
    return out;
}

Bytes encode(int codec, const Bitmap& b) {
    MemoryOutputStream out;
    // A refused write is reported as a test failure with the codec's message; whatever reached the
    // stream is returned anyway.
    EXPECT_TRUE(codecForId(codec)->write(b, out)) << lastCodecError();
    return Bytes(out.data(), out.data() + out.length());
}

void le16(Bytes& b, int v) {
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}

// Builds the 18-byte little-endian TGA header: ID length, map type, image type, map origin 0, map
// length and entry bits, x and y origin 0, width, height, pixel depth and descriptor. Callers
// append the ID field, the map and the pixel data.
Bytes tgaHeader(int mapType, int type, int mapLength, int entrySize, int width, int height, int depth, int descriptor,
                int idLength = 0) {
    Bytes h = {uint8_t(idLength), uint8_t(mapType), uint8_t(type)};
    le16(h, 0);
    le16(h, mapLength);
    h.push_back(uint8_t(entrySize));
    le16(h, 0);
    le16(h, 0);
    le16(h, width);
    le16(h, height);
    h.push_back(uint8_t(depth));
    h.push_back(uint8_t(descriptor));
    return h;
}

// Builds a 128-byte PCX header; with x min 3 and x max width + 2, max − min + 1 gives the width
// back (width 3: 5 − 3 + 1 = 3), and y max height − 1 over y min 0 gives the height. manufacturer
// lets a test spoil the first byte.
Bytes pcxHeader(int bitsPerPixel, int planes, int width, int height, int bytesPerLine, int manufacturer = 10) {
    Bytes h(128, 0);
    h[0] = uint8_t(manufacturer);
    h[1] = 5;
    h[2] = 1;
    h[3] = uint8_t(bitsPerPixel);
    h[4] = 3;  // x min 3, so that the width is a difference
    h[8] = uint8_t(width + 2);
    h[10] = uint8_t(height - 1);
    h[65] = uint8_t(planes);
    h[66] = uint8_t(bytesPerLine);
    h[67] = uint8_t(bytesPerLine >> 8);
    return h;
}

// Concatenation, so a test reads as header + map + pixels.
Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Every proper prefix of a good file must fail with the codec's error (and, under the
// sanitizers, without touching memory outside the buffers).
void expectEveryTruncationFails(int codec, const Bytes& good, const std::vector<std::string>& allowed) {
    // The whole file must decode first, so each failure below comes from the cut alone; prefixes
    // run from the empty stream to one byte short, and each must fail with one of the allowed
    // messages.
    ASSERT_TRUE(decode(codec, good).ok);
    for (size_t n = 0; n < good.size(); ++n) {
        Decoded d = decode(codec, Bytes(good.begin(), good.begin() + long(n)));
        EXPECT_FALSE(d.ok) << "prefix of " << n << " bytes";
        bool known = false;
        for (const std::string& a : allowed) known |= d.error == a;
        EXPECT_TRUE(known) << "prefix of " << n << " bytes: " << d.error;
    }
}

}  // namespace

TEST(CodecTable, ExtensionsAndCodecNumbers) {
    const struct {
        const char* name;
        int id;
    } cases[] = {{"photo.JPEG", 1}, {"a.b.jfif", 1}, {"x.jpg", 1}, {"p.Png", 2}, {".tga", 3},  {"dir.tga/pic.pcx", 4},
                 {"noext", 0},      {"image.bmp", 0}, {"", 0},      {"t", 0},     {"pic.", 0}, {"pic.jpg.bak", 0}};
    // Matching ignores case and looks only after the last dot of the whole name: a folder named
    // .tga doesn't count, while a trailing dot, .bak after .jpg, no extension or bmp all give 0.
    for (const auto& c : cases) EXPECT_EQ(codecIdForFileName(c.name), c.id) << c.name;

    BitmapCodec* jpg = codecForId(kCodecJpg);
    EXPECT_STREQ(jpg->extension(0), "jpg");
    EXPECT_STREQ(jpg->extension(1), "jpeg");
    EXPECT_STREQ(jpg->extension(2), "jfif");
    // An index past the codec's list gives its first extension.
    EXPECT_STREQ(jpg->extension(7), "jpg");
    EXPECT_FALSE(jpg->canWrite());
    EXPECT_TRUE(codecForId(kCodecPcx)->canWrite());
    EXPECT_EQ(codecForId(0), nullptr);
    EXPECT_EQ(codecForId(5), nullptr);
    Bitmap b;
    MemoryOutputStream out;
    b.create(1, 1, RGB24, 1);
    // PNG and JPEG refuse to write, and a refused write leaves the stream empty.
    EXPECT_FALSE(codecForId(kCodecPng)->write(b, out));
    EXPECT_FALSE(jpg->write(b, out));
    EXPECT_EQ(out.length(), 0);
}

TEST(TgaCodec, DecodesTheLayouts) {
    // 2 x 2 true colour, bottom row first: row 0 of the bitmap is the file's second row.
    Decoded d = decode(kCodecTga, tgaHeader(0, 2, 0, 0, 2, 2, 24, 0) + Bytes{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
    ASSERT_TRUE(d.ok) << d.error;
    EXPECT_EQ(d.bitmap->format(), BGR24);
    // 24-bit pixels keep the file's byte order as BGR24; only the row order changes.
    EXPECT_EQ(pixelsOf(*d.bitmap), (Bytes{7, 8, 9, 10, 11, 12, 1, 2, 3, 4, 5, 6}));

    // Top row first, 32 bits, an ID field and an ignored 16-bit colour map to skip.
    d = decode(kCodecTga, tgaHeader(1, 2, 2, 16, 1, 2, 32, 0x28, 3) + Bytes{9, 9, 9} + Bytes{0, 0, 0, 0} +
                              Bytes{1, 2, 3, 4, 5, 6, 7, 8});
    ASSERT_TRUE(d.ok) << d.error;
    EXPECT_EQ(d.bitmap->format(), BGRA32);
    EXPECT_EQ(pixelsOf(*d.bitmap), (Bytes{1, 2, 3, 4, 5, 6, 7, 8}));

    // 16-bit pixels are RGB555 words.
    d = decode(kCodecTga, tgaHeader(0, 2, 0, 0, 1, 1, 16, 0x20) + Bytes{0xFF, 0x7F});
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(d.bitmap->format(), RGB555);
    EXPECT_EQ(pixelsOf(*d.bitmap), (Bytes{0xFF, 0x7F}));

    // Colour-mapped: the map is stored blue, green, red.
    d = decode(kCodecTga, tgaHeader(1, 1, 2, 24, 3, 1, 8, 0x20) + Bytes{30, 20, 10, 60, 50, 40} + Bytes{1, 0, 1});
    ASSERT_TRUE(d.ok) << d.error;
    EXPECT_EQ(d.bitmap->format(), INDEXED8);
    EXPECT_EQ(pixelsOf(*d.bitmap), (Bytes{1, 0, 1}));
    // The indices stay as stored while each blue, green, red map entry becomes an RGB palette
    // entry.
    EXPECT_EQ(Bytes(d.bitmap->palette(), d.bitmap->palette() + 6), (Bytes{10, 20, 30, 40, 50, 60}));

    // True colour with 8-bit pixels: indexed with an all-zero palette.
    d = decode(kCodecTga, tgaHeader(0, 2, 0, 0, 2, 1, 8, 0x20) + Bytes{4, 5});
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(d.bitmap->format(), INDEXED8);
    EXPECT_EQ(Bytes(d.bitmap->palette(), d.bitmap->palette() + 768), Bytes(768, 0));
}

TEST(TgaCodec, RunLengthPacketsSpanRowsAndStopAtTheLastPixel) {
    // A run packet 0x83 fills all four pixels of a 4 x 1 picture.
    Decoded d = decode(kCodecTga, tgaHeader(0, 10, 0, 0, 4, 1, 24, 0x20) + Bytes{0x83, 1, 2, 3});
    ASSERT_TRUE(d.ok) << d.error;
    EXPECT_EQ(pixelsOf(*d.bitmap), (Bytes{1, 2, 3, 1, 2, 3, 1, 2, 3, 1, 2, 3}));

    // 3 x 2, bottom row first: a raw packet of two pixels, then a run of three that
    // goes on into the next row, then a run of 5 of which only one pixel is needed.
    d = decode(kCodecTga, tgaHeader(0, 10, 0, 0, 3, 2, 8, 0) + Bytes{0x01, 7, 8, 0x82, 9, 0x84, 6});
    ASSERT_TRUE(d.ok) << d.error;
    EXPECT_EQ(pixelsOf(*d.bitmap), (Bytes{9, 9, 6, 7, 8, 9}));

    // Run-length colour-mapped.
    d = decode(kCodecTga, tgaHeader(1, 9, 1, 24, 2, 1, 8, 0x20) + Bytes{3, 2, 1} + Bytes{0x81, 0});
    ASSERT_TRUE(d.ok) << d.error;
    EXPECT_EQ(Bytes(d.bitmap->palette(), d.bitmap->palette() + 3), (Bytes{1, 2, 3}));
}

TEST(TgaCodec, RefusesWhatItCannotKeepWithItsMessages) {
    // In order: image type 3 is none of the four decoded types, depth 15 is not a handled size,
    // map type 2 is neither 0 nor 1, and maps of 16-bit entries or 257 entries are refused as
    // unsupported.
    const struct {
        Bytes file;
        const char* error;
    } cases[] = {
        {tgaHeader(0, 3, 0, 0, 1, 1, 8, 0) + Bytes{0}, "Bad data type!"},
        {tgaHeader(0, 2, 0, 0, 1, 1, 15, 0) + Bytes{0, 0}, "Bad pixel size!"},
        {tgaHeader(2, 2, 0, 0, 1, 1, 24, 0) + Bytes{0, 0, 0}, "Bad colormap type!"},
        {tgaHeader(1, 1, 2, 16, 1, 1, 8, 0) + Bytes{0, 0, 0, 0, 0}, "Unsupported parameters!"},
        {tgaHeader(1, 1, 257, 24, 1, 1, 8, 0), "Unsupported parameters!"},
        // A colour map with 16-bit pixels would have no palette to index.
        {tgaHeader(1, 1, 2, 24, 1, 1, 16, 0) + Bytes{0, 0, 0, 0, 0, 0, 0, 0}, "Unsupported parameters!"},
        // A header that asks for 65535 x 65535 pixels from a few bytes is refused before
        // anything is allocated for it.
        {tgaHeader(0, 2, 0, 0, 65535, 65535, 32, 0) + Bytes(64, 0), "Stream read error!"},
        {tgaHeader(0, 10, 0, 0, 65535, 65535, 32, 0) + Bytes{0xFF, 1, 2, 3, 4}, "Stream read error!"},
    };
    for (const auto& c : cases) {
        Decoded d = decode(kCodecTga, c.file);
        EXPECT_FALSE(d.ok);
        EXPECT_EQ(d.error, c.error);
    }
}

TEST(TgaCodec, TruncatedAnywhereFails) {
    // A run-length colour-mapped 3 × 2 picture with a raw packet of two and a run of four, so cuts
    // fall in the header, the map and inside either packet; the second file adds a two-byte ID
    // field to 32-bit raw pixels.
    expectEveryTruncationFails(kCodecTga, tgaHeader(1, 9, 2, 24, 3, 2, 8, 0x20) + Bytes{1, 2, 3, 4, 5, 6} +
                                              Bytes{0x01, 0, 1, 0x83, 1},
                               {"Stream read error!"});
    expectEveryTruncationFails(kCodecTga, tgaHeader(0, 2, 0, 0, 2, 2, 32, 0, 2) + Bytes{7, 7} + Bytes(16, 5),
                               {"Stream read error!"});
}

TEST(TgaCodec, WritesWhatItReadsBack) {
    // Every format the codec writes, with pitch 4 padding the 5-pixel rows.
    for (int format : {INDEXED8, GRAY8, RGB555, RGB24, BGR24, RGBA32, BGRA32}) {
        Bitmap b;
        b.create(5, 3, format, 4);
        for (int y = 0; y < 3; ++y)
            for (int i = 0; i < 5 * b.bytesPerPixel(); ++i) b.row(y)[i] = uint8_t(y * 37 + i * 11 + 1);
        if (format == RGB555)
            for (int y = 0; y < 3; ++y)
                for (int x = 0; x < 5; ++x) b.row(y)[2 * x + 1] &= 0x7F;
        if (b.palette())
            for (int i = 0; i < 768; ++i) b.palette()[i] = uint8_t(i * 7);
        Decoded d = decode(kCodecTga, encode(kCodecTga, b));
        ASSERT_TRUE(d.ok) << d.error;
        // The file keeps INDEXED8, RGB555, BGR24 and BGRA32; gray goes through its ramp
        // palette, the RGB orders through BGRA32.
        Bitmap expected;
        expected.copyFrom(b);
        // GRAY8 is stored as INDEXED8 with a ramp palette and RGBA orders as BGRA32; the expected
        // bitmap is a copy converted the same way, so this also relies on convert.
        const int stored = format == GRAY8 ? INDEXED8 : (format == RGB24 || format == RGBA32) ? BGRA32 : format;
        expected.convert(stored, 1);
        EXPECT_EQ(d.bitmap->format(), stored) << format;
        EXPECT_EQ(pixelsOf(*d.bitmap), pixelsOf(expected)) << format;
        if (stored == INDEXED8) {
            EXPECT_EQ(std::memcmp(d.bitmap->palette(), expected.palette(), 768), 0) << format;
        }
    }
}

TEST(PcxCodec, DecodesEightAndTwentyFourBits) {
    // 3 x 3, 8 bits, bytes per line 4: a run of two 5s, a 6 and the pad; then 0xC5 0x20
    // (five spaces) running on past the end of the line into the next one.
    Bytes palette(768);
    for (int i = 0; i < 768; ++i) palette[size_t(i)] = uint8_t(255 - i % 256);
    // Five spaces from 0xC5 fill the second line's three pixels and pad, with the fifth starting
    // the third line; 0xC3 0x21 then fills its last two pixels and pad. Byte 12 marks the 768-byte
    // palette that follows.
    Bytes file = pcxHeader(8, 1, 3, 3, 4) + Bytes{0xC2, 5, 6, 0, 0xC5, 0x20, 0xC3, 0x21} + Bytes{12} + palette;
    Decoded d = decode(kCodecPcx, file);
    ASSERT_TRUE(d.ok) << d.error;
    EXPECT_EQ(d.bitmap->format(), INDEXED8);
    EXPECT_EQ(d.bitmap->width(), 3);
    EXPECT_EQ(pixelsOf(*d.bitmap), (Bytes{5, 5, 6, 0x20, 0x20, 0x20, 0x20, 0x21, 0x21}));
    EXPECT_EQ(std::memcmp(d.bitmap->palette(), palette.data(), 768), 0);

    // 2 x 1 in three planes: red, green, blue per line, each padded to 2 bytes.
    d = decode(kCodecPcx, pcxHeader(8, 3, 2, 1, 2) + Bytes{1, 2, 3, 4, 0xC2, 9});
    ASSERT_TRUE(d.ok) << d.error;
    EXPECT_EQ(d.bitmap->format(), RGB24);
    EXPECT_EQ(pixelsOf(*d.bitmap), (Bytes{1, 3, 9, 2, 4, 9}));

    // 1 bit per pixel in 8 planes counts as 8 bits.
    d = decode(kCodecPcx, pcxHeader(1, 8, 1, 1, 2) + Bytes{7, 0} + Bytes{12} + palette);
    ASSERT_TRUE(d.ok) << d.error;
    EXPECT_EQ(d.bitmap->format(), INDEXED8);
}

TEST(PcxCodec, RefusesWhatItCannotKeep) {
    // In order: one-bit and four-bit single-plane codings, manufacturer 11 instead of 10, width 9
    // over 4 bytes per line, three planes with 0 bytes per line, then a huge size from 40 bytes.
    const struct {
        Bytes file;
        const char* error;
    } cases[] = {
        {pcxHeader(1, 1, 8, 1, 2) + Bytes(800, 0), "Unsupported PCX coding!"},
        {pcxHeader(4, 1, 8, 1, 4) + Bytes(800, 0), "Unsupported PCX coding!"},
        {pcxHeader(8, 1, 2, 1, 2, 11) + Bytes(800, 0), "Unsupported PCX coding!"},
        // A width beyond bytes per line would take pixels from outside the line.
        {pcxHeader(8, 1, 9, 1, 4) + Bytes(800, 0), "Unsupported PCX coding!"},
        {pcxHeader(8, 3, 9, 1, 0) + Bytes(800, 0), "Unsupported PCX coding!"},
        // 65535 rows of 65535 bytes cannot come from 40 bytes.
        {pcxHeader(8, 1, 250, 250, 65535) + Bytes(40, 0xFF), "Stream read error!"},
    };
    for (const auto& c : cases) {
        Decoded d = decode(kCodecPcx, c.file);
        EXPECT_FALSE(d.ok);
        EXPECT_EQ(d.error, c.error);
    }
    Bytes lying = pcxHeader(8, 1, 1, 1, 2);
    lying[8] = lying[9] = lying[10] = lying[11] = 0xFE;  // 65532 x 65535
    lying[66] = lying[67] = 0xFF;
    // The 100 bytes of 0xC1 read as fifty one-byte runs, far less than the stated size needs, so
    // the decode must stop with a stream error.
    Decoded d = decode(kCodecPcx, lying + Bytes(100, 0xC1));
    EXPECT_FALSE(d.ok);
    EXPECT_EQ(d.error, "Stream read error!");
}

TEST(PcxCodec, TruncatedAnywhereFails) {
    expectEveryTruncationFails(kCodecPcx, pcxHeader(8, 1, 3, 2, 4) + Bytes{0xC2, 5, 6, 0, 0xC8, 0x20} + Bytes{12} +
                                              Bytes(768, 3),
                               {"Stream read error!"});
    expectEveryTruncationFails(kCodecPcx, pcxHeader(8, 3, 2, 2, 2) + Bytes{0xCC, 1}, {"Stream read error!"});
}

TEST(PcxCodec, WriterLayoutAndRuns) {
    Bitmap b;
    b.create(3, 1, INDEXED8, 1);
    b.row(0)[0] = 0xC0;
    b.row(0)[1] = 7;
    b.row(0)[2] = 7;
    b.palette()[0] = 200;
    Bytes file = encode(kCodecPcx, b);
    // 128-byte header, five data bytes, the marker 12 and the 768-byte palette.
    ASSERT_EQ(file.size(), 128u + 5 + 1 + 768);
    EXPECT_EQ(file[0], 10);
    EXPECT_EQ(file[1], 5);
    EXPECT_EQ(file[3], 8);
    EXPECT_EQ(file[8], 2);   // x max
    EXPECT_EQ(file[12], 150);
    EXPECT_EQ(file[65], 1);
    EXPECT_EQ(file[66], 4);  // bytes per line: even
    EXPECT_EQ(file[68], 1);
    EXPECT_EQ((Bytes{file[61], file[62], file[63]}), (Bytes{255, 255, 255}));
    // 0xC0 is always a pair; two 7s a run; the pad byte 0 alone.
    EXPECT_EQ(Bytes(file.begin() + 128, file.begin() + 133), (Bytes{0xC1, 0xC0, 0xC2, 7, 0}));
    EXPECT_EQ(file[133], 12);
    EXPECT_EQ(file[134], 200);

    // 64 equal bytes: a run of 63 and one more byte.
    Bitmap wide;
    wide.create(64, 1, GRAY8, 1);
    std::memset(wide.pixels(), 0x41, 64);
    file = encode(kCodecPcx, wide);
    // 0xFF is 0xC0 | 63, the longest count a byte can hold, so the 64th 0x41, below 0xC0, follows
    // as a plain byte.
    EXPECT_EQ(Bytes(file.begin() + 128, file.begin() + 131), (Bytes{0xFF, 0x41, 0x41}));
}

// A picture of width 0 still has its rows (and its palette) in the file.
TEST(PcxCodec, ZeroWidthPicturesRoundTrip) {
    Bitmap empty;
    empty.create(0, 3, INDEXED8, 1);
    empty.palette()[5] = 99;
    Decoded d = decode(kCodecPcx, encode(kCodecPcx, empty));
    ASSERT_TRUE(d.ok) << d.error;
    EXPECT_EQ(d.bitmap->width(), 0);
    EXPECT_EQ(d.bitmap->height(), 3);
    EXPECT_EQ(d.bitmap->palette()[5], 99);
}

TEST(PcxCodec, WritesWhatItReadsBack) {
    for (int format : {INDEXED8, GRAY8, RGB555, RGB24, BGR24, RGBA32, BGRA32}) {
        Bitmap b;
        b.create(7, 3, format, 4);
        for (int y = 0; y < 3; ++y)
            for (int i = 0; i < 7 * b.bytesPerPixel(); ++i) b.row(y)[i] = uint8_t(i < 4 ? 0xC7 : y * 31 + i * 13);
        if (b.palette())
            for (int i = 0; i < 768; ++i) b.palette()[i] = uint8_t(i * 5);
        Decoded d = decode(kCodecPcx, encode(kCodecPcx, b));
        ASSERT_TRUE(d.ok) << d.error;
        Bitmap expected;
        expected.copyFrom(b);
        const int stored = (format == GRAY8 || format == INDEXED8) ? INDEXED8 : RGB24;
        expected.convert(stored, 1);
        EXPECT_EQ(d.bitmap->format(), stored);
        EXPECT_EQ(pixelsOf(*d.bitmap), pixelsOf(expected)) << format;
        if (stored == INDEXED8) {
            EXPECT_EQ(std::memcmp(d.bitmap->palette(), expected.palette(), 768), 0) << format;
        }
    }
}

TEST(PngCodec, DecodesTheColourTypes) {
    using pictures::PngSpec;
    // 8-bit RGB, interlaced too.
    for (bool interlaced : {false, true}) {
        // Eighteen bytes fill 3 × 2 pixels of 3 bytes each.
        PngSpec s{.width = 3, .height = 2, .colourType = PNG_COLOR_TYPE_RGB, .interlaced = interlaced};
        for (int i = 0; i < 18; ++i) s.rows.push_back(uint8_t(i * 14));
        Decoded d = decode(kCodecPng, pictures::encodePng(s));
        ASSERT_TRUE(d.ok) << d.error;
        EXPECT_EQ(d.bitmap->format(), RGB24);
        EXPECT_EQ(pixelsOf(*d.bitmap), s.rows);
    }
    // 16-bit RGB is stripped to its high bytes.
    PngSpec s16{.width = 1, .height = 1, .colourType = PNG_COLOR_TYPE_RGB, .bitDepth = 16, .rows = {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC}};
    Decoded d = decode(kCodecPng, pictures::encodePng(s16));
    ASSERT_TRUE(d.ok) << d.error;
    EXPECT_EQ(pixelsOf(*d.bitmap), (Bytes{0x12, 0x56, 0x9A}));
    // 1-bit gray gives levels 0 and 255.
    PngSpec g1{.width = 4, .height = 1, .colourType = PNG_COLOR_TYPE_GRAY, .bitDepth = 1, .rows = {0xA0}};
    d = decode(kCodecPng, pictures::encodePng(g1));
    ASSERT_TRUE(d.ok) << d.error;
    EXPECT_EQ(d.bitmap->format(), GRAY8);
    EXPECT_EQ(pixelsOf(*d.bitmap), (Bytes{255, 0, 255, 0}));
    // A 4-bit palette picture becomes RGB.
    PngSpec p4{.width = 2, .height = 1, .colourType = PNG_COLOR_TYPE_PALETTE, .bitDepth = 4, .rows = {0x10},
               .palette = {1, 2, 3, 4, 5, 6}};
    d = decode(kCodecPng, pictures::encodePng(p4));
    ASSERT_TRUE(d.ok) << d.error;
    EXPECT_EQ(d.bitmap->format(), RGB24);
    EXPECT_EQ(pixelsOf(*d.bitmap), (Bytes{4, 5, 6, 1, 2, 3}));
    // RGBA keeps its alpha.
    PngSpec rgba{.width = 1, .height = 1, .colourType = PNG_COLOR_TYPE_RGB_ALPHA, .rows = {9, 8, 7, 6}};
    d = decode(kCodecPng, pictures::encodePng(rgba));
    ASSERT_TRUE(d.ok) << d.error;
    EXPECT_EQ(d.bitmap->format(), RGBA32);
    EXPECT_EQ(pixelsOf(*d.bitmap), (Bytes{9, 8, 7, 6}));
}

TEST(PngCodec, TransparencyChunksBecomeAlpha) {
    using pictures::PngSpec;
    // tRNS {0} gives palette entry 0 alpha 0, and an entry with no tRNS value gets 255.
    PngSpec pal{.width = 2, .height = 1, .colourType = PNG_COLOR_TYPE_PALETTE, .rows = {0, 1},
                .palette = {1, 2, 3, 4, 5, 6}, .trns = {0}};
    Decoded d = decode(kCodecPng, pictures::encodePng(pal));
    ASSERT_TRUE(d.ok) << d.error;
    EXPECT_EQ(d.bitmap->format(), RGBA32);
    EXPECT_EQ(pixelsOf(*d.bitmap), (Bytes{1, 2, 3, 0, 4, 5, 6, 255}));

    // For RGB the tRNS holds three 16-bit samples, here colour (7, 7, 7), and only an exact match
    // becomes transparent.
    PngSpec rgb{.width = 2, .height = 1, .colourType = PNG_COLOR_TYPE_RGB, .rows = {1, 2, 3, 7, 7, 7},
                .trns = {0, 7, 0, 7, 0, 7}};
    d = decode(kCodecPng, pictures::encodePng(rgb));
    ASSERT_TRUE(d.ok) << d.error;
    EXPECT_EQ(pixelsOf(*d.bitmap), (Bytes{1, 2, 3, 255, 7, 7, 7, 0}));

    PngSpec gray{.width = 2, .height = 1, .colourType = PNG_COLOR_TYPE_GRAY, .rows = {40, 90}, .trns = {0, 90}};
    d = decode(kCodecPng, pictures::encodePng(gray));
    ASSERT_TRUE(d.ok) << d.error;
    EXPECT_EQ(d.bitmap->format(), RGBA32);
    EXPECT_EQ(pixelsOf(*d.bitmap), (Bytes{40, 40, 40, 255, 90, 90, 90, 0}));
}

TEST(PngCodec, Failures) {
    using pictures::PngSpec;
    // Gray with alpha is refused, unlike the other colour types.
    PngSpec ga{.width = 1, .height = 1, .colourType = PNG_COLOR_TYPE_GRAY_ALPHA, .rows = {1, 2}};
    Decoded d = decode(kCodecPng, pictures::encodePng(ga));
    EXPECT_FALSE(d.ok);
    EXPECT_EQ(d.error, "Unsupported format!");
    d = decode(kCodecPng, Bytes{});
    EXPECT_EQ(d.error, "Stream error!");
    d = decode(kCodecPng, Bytes{'G', 'I', 'F', '8', '9', 'a', 0, 0, 0, 0});
    EXPECT_EQ(d.error, "This is not a PNG file");

    // A header claiming 30000 x 30000 with a tiny stream of data behind it.
    PngSpec small{.width = 2, .height = 2, .colourType = PNG_COLOR_TYPE_RGB, .rows = Bytes(12, 1)};
    Bytes file = pictures::encodePng(small);
    // IHDR data starts at byte 16, after the 8-byte signature, the length and the type, with
    // big-endian width then height; the CRC over type and 13 data bytes, 17 from byte 12, is
    // rewritten at 29 so the file fails on its size, not its checksum.
    file[16] = file[20] = 0;
    file[17] = file[21] = 0;
    file[18] = file[22] = 0x75;
    file[19] = file[23] = 0x30;
    const uLong crc = crc32(0, file.data() + 12, 17);
    for (int i = 0; i < 4; ++i) file[29 + size_t(i)] = uint8_t(crc >> (24 - 8 * i));
    d = decode(kCodecPng, file);
    EXPECT_FALSE(d.ok);

    PngSpec s{.width = 5, .height = 4, .colourType = PNG_COLOR_TYPE_PALETTE, .rows = Bytes(20, 1),
              .palette = Bytes(6, 9), .trns = {3}};
    // Which of the three messages comes depends on where the cut lands.
    expectEveryTruncationFails(kCodecPng, pictures::encodePng(s),
                               {"Stream error!", "This is not a PNG file", "PNG error!"});
}

TEST(JpegCodec, DecodesAsLibjpegDoes) {
    for (int components : {1, 3}) {
        // 37 × 21 is not a multiple of the 8-pixel block, so edge blocks are partial.
        const int w = 37, h = 21;
        Bytes src(size_t(w * h * components));
        for (size_t i = 0; i < src.size(); ++i) src[i] = uint8_t((i * 7) ^ (i / 40));
        Bytes file = pictures::encodeJpeg(w, h, components, src);
        int rw = 0, rh = 0, rc = 0;
        Bytes reference = pictures::decodeJpegReference(file, &rw, &rh, &rc);
        Decoded d = decode(kCodecJpg, file);
        ASSERT_TRUE(d.ok) << d.error;
        EXPECT_EQ(d.bitmap->format(), components == 1 ? GRAY8 : RGB24);
        EXPECT_EQ(d.bitmap->width(), w);
        EXPECT_EQ(d.bitmap->height(), h);
        // The codec's pixels must match the reference decode of the same file byte for byte.
        EXPECT_EQ(pixelsOf(*d.bitmap), reference);
    }
}

// Decoding straight into the texture's layout gives what decoding as stored, converting
// to RGBA and flipping gave, byte for byte, for colour, gray and progressive pictures,
// with either row order; what the codec refuses it refuses alike.
TEST(JpegCodec, StraightToRgbaAsDecodeConvertFlip) {
    const int w = 37, h = 21;
    Bytes src(size_t(w * h * 3));
    for (size_t i = 0; i < src.size(); ++i) src[i] = uint8_t((i * 7) ^ (i / 40));
    const Bytes files[] = {
        pictures::encodeJpeg(w, h, 3, src),
        pictures::encodeJpeg(w, h, 1, Bytes(src.begin(), src.begin() + w * h)),
        pictures::encodeProgressiveJpeg(16, 16, Bytes(src.begin(), src.begin() + 16 * 16 * 3), false),
    };
    for (const Bytes& file : files)
        for (bool bottom_up : {false, true}) {
            SCOPED_TRACE(testing::Message() << file.size() << " bytes, bottom-up " << bottom_up);
            Decoded old_way = decode(kCodecJpg, file);
            ASSERT_TRUE(old_way.ok) << old_way.error;
            old_way.bitmap->convert(RGBA32, 1);
            if (bottom_up) old_way.bitmap->flipVertical();
            MemoryInputStream in(file.data(), int32_t(file.size()));
            Bitmap straight;
            ASSERT_TRUE(BitmapCodecJpg::readRgba(straight, in, bottom_up)) << lastCodecError();
            EXPECT_EQ(straight.format(), RGBA32);
            // The straight decode has no row padding: pitch is exactly width × 4.
            EXPECT_EQ(straight.pitch(), straight.width() * 4);
            EXPECT_EQ(pixelsOf(straight), pixelsOf(*old_way.bitmap));
        }
    // The importers' decode takes the straight way.
    MemoryInputStream in(files[0].data(), int32_t(files[0].size()));
    // decodePicture for a .jpg name must give the bottom-up RGBA result.
    std::unique_ptr<Bitmap> picture(decodePicture(in, "p.jpg"));
    ASSERT_TRUE(picture);
    Decoded old_way = decode(kCodecJpg, files[0]);
    old_way.bitmap->convert(RGBA32, 1);
    old_way.bitmap->flipVertical();
    EXPECT_EQ(pixelsOf(*picture), pixelsOf(*old_way.bitmap));

    const Bytes cmyk = pictures::encodeJpeg(2, 2, 4, Bytes(16, 100));
    MemoryInputStream refused(cmyk.data(), int32_t(cmyk.size()));
    Bitmap none;
    // Four-component pictures are refused by readRgba with the same message as by decode.
    EXPECT_FALSE(BitmapCodecJpg::readRgba(none, refused, true));
    EXPECT_STREQ(lastCodecError(), "Unknown jpeg format!");
}

// Progressive pictures decode; one made of over a thousand scans, each a pass over the
// whole picture, is refused rather than decoded for minutes.
TEST(JpegCodec, ProgressivePicturesWithinAScanLimit) {
    Bytes rgb(16 * 16 * 3);
    for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = uint8_t(i * 5);
    const Bytes usual = pictures::encodeProgressiveJpeg(16, 16, rgb, false);
    int w = 0, h = 0, c = 0;
    Decoded d = decode(kCodecJpg, usual);
    ASSERT_TRUE(d.ok) << d.error;
    EXPECT_EQ(pixelsOf(*d.bitmap), pictures::decodeJpegReference(usual, &w, &h, &c));

    d = decode(kCodecJpg, pictures::encodeProgressiveJpeg(16, 16, rgb, true));
    EXPECT_FALSE(d.ok);
    EXPECT_EQ(d.error, "Jpeg decompression error!");
}

TEST(JpegCodec, Failures) {
    Decoded d = decode(kCodecJpg, Bytes{});
    EXPECT_EQ(d.error, "Stream error!");
    d = decode(kCodecJpg, pictures::encodeJpeg(2, 2, 4, Bytes(16, 100)));
    EXPECT_FALSE(d.ok);
    EXPECT_EQ(d.error, "Unknown jpeg format!");
    d = decode(kCodecJpg, Bytes{'n', 'o', 't', ' ', 'j', 'p', 'e', 'g'});
    EXPECT_EQ(d.error, "Jpeg decompression error!");

    // Dimensions in the frame header that no bitmap may hold.
    Bytes file = pictures::encodeJpeg(8, 8, 3, Bytes(192, 50));
    // After the FF C0 marker come a two-byte length and a one-byte precision, so bytes i + 5 to i
    // + 8 are the height and width.
    for (size_t i = 0; i + 8 < file.size(); ++i)
        if (file[i] == 0xFF && file[i + 1] == 0xC0) {
            file[i + 5] = file[i + 6] = file[i + 7] = file[i + 8] = 0xFF;  // 65535 x 65535
            break;
        }
    d = decode(kCodecJpg, file);
    EXPECT_FALSE(d.ok);

    // Cuts in headers and in the entropy-coded data give the two different messages.
    expectEveryTruncationFails(kCodecJpg, pictures::encodeJpeg(16, 9, 3, Bytes(16 * 9 * 3, 77)),
                               {"Stream error!", "Jpeg decompression error!"});
}
