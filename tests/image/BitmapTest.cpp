/*
 * Checks Bitmap: pixel sizes per format, how create sets pitch, clears pixels and adds a palette,
 * the pixel cap kept by within_limit, allocate, create and convert, every one-pixel format
 * conversion, the palettes of indexed conversions, and flipping and copying. Two helpers turn a
 * byte list into a one-row bitmap and read back its first pixel, so each conversion case is just
 * two formats and two byte lists.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "image/Bitmap.h"
#include "support/RuntimeException.h"

using namespace vexcode;

namespace {

// A one-row bitmap holding the given bytes.
Bitmap* rowOf(int format, const std::vector<uint8_t>& bytes) {
    // Width is the byte count over the pixel size, and alignment 1 makes the row hold exactly
    // these bytes; the caller owns the result.
    auto* b = new Bitmap();
    b->create(int32_t(bytes.size()) / bytesPerPixel(format), 1, format, 1);
    std::memcpy(b->pixels(), bytes.data(), bytes.size());
    return b;
}

std::vector<uint8_t> firstPixel(const Bitmap& b) {
    return std::vector<uint8_t>(b.pixels(), b.pixels() + b.bytesPerPixel());
}

}  // namespace

TEST(Bitmap, FormatSizesAndCreateClearsToOpaqueBlack) {
    // Expected bits for formats 0 to 6 in order; a format outside that range, such as 7 or -1,
    // reports 0.
    const int bits[] = {8, 8, 16, 24, 24, 32, 32};
    for (int f = 0; f <= 6; ++f) {
        EXPECT_EQ(bitsPerPixel(f), bits[f]);
        EXPECT_EQ(bytesPerPixel(f), bits[f] / 8);
    }
    EXPECT_EQ(bitsPerPixel(7), 0);
    EXPECT_EQ(bytesPerPixel(-1), 0);

    Bitmap rgb;
    rgb.create(3, 2, RGB24, 4);
    // Pitch is the row's bytes rounded up to the alignment: 3 pixels × 3 bytes = 9, rounded up to
    // 4 gives 12.
    EXPECT_EQ(rgb.pitch(), 12);
    EXPECT_EQ(std::vector<uint8_t>(rgb.pixels(), rgb.pixels() + 24), std::vector<uint8_t>(24, 0));
    EXPECT_EQ(rgb.palette(), nullptr);

    Bitmap rgba;
    rgba.create(3, 2, RGBA32, 1);
    EXPECT_EQ(rgba.pitch(), 12);
    // RGBA32 clears to black with alpha 255, while RGB24 bytes are all 0.
    for (int i = 0; i < 6; ++i) EXPECT_EQ(std::vector<uint8_t>(rgba.pixels() + 4 * i, rgba.pixels() + 4 * i + 4),
                                          (std::vector<uint8_t>{0, 0, 0, 255}));

    Bitmap indexed;
    indexed.create(5, 1, INDEXED8, 8);
    // 5 one-byte pixels aligned to 8 give pitch 8; only the indexed format gets a palette, 256 RGB
    // entries of 3 bytes, zeroed.
    EXPECT_EQ(indexed.pitch(), 8);
    ASSERT_NE(indexed.palette(), nullptr);
    EXPECT_EQ(std::vector<uint8_t>(indexed.palette(), indexed.palette() + 768), std::vector<uint8_t>(768, 0));
}

TEST(Bitmap, AlignmentMustBeAPowerOfTwo) {
    Bitmap b;
    b.create(2, 2, GRAY8, 1);
    // None of these is a power of two; create and convert must both refuse each before the bitmap
    // changes.
    for (int alignment : {0, 3, -4, 12}) {
        try {
            b.create(3, 2, RGB24, alignment);
            ADD_FAILURE() << alignment;
        } catch (const RuntimeException& e) {
            EXPECT_EQ(std::string(e.message()), "Illegal pitch alignment of " + std::to_string(alignment));
        }
        EXPECT_THROW(b.convert(RGBA32, alignment), RuntimeException);
        EXPECT_EQ(b.format(), GRAY8) << "a refused alignment leaves the bitmap as it was";
        EXPECT_EQ(b.width(), 2);
    }
}

TEST(Bitmap, AllocateKeepsContentWhenNothingChangesAndRefusesHugeBlocks) {
    Bitmap b;
    b.create(2, 2, GRAY8, 1);
    b.pixels()[3] = 77;
    // The size and format the bitmap already has returns true and keeps the pixels.
    EXPECT_TRUE(b.allocate(2, 2, 2, GRAY8));
    EXPECT_EQ(b.pixels()[3], 77);
    EXPECT_FALSE(b.allocate(65535, 65535, 65535 * 4, RGBA32)) << "beyond the pixel cap";
    // A refused allocate leaves an empty bitmap: no pixels, width 0.
    EXPECT_EQ(b.pixels(), nullptr);
    EXPECT_EQ(b.width(), 0);
    EXPECT_THROW(b.create(65535, 65535, BGRA32, 1), RuntimeException);
}

TEST(Bitmap, PixelLimitHoldsForAnyStatedSize) {
    const int64_t big = int64_t(1) << 32;
    const struct {
        int64_t width, height, bytes;
        bool within;
    } cases[] = {
        {8192, 8192, 4, true},  {8192, 8193, 4, false}, {16384, 16384, 1, true},
        {0, big, 4, true},      {big, big, 1, false},   {0x7FFFFFFF, 0x7FFFFFFF, 4, false},
        {-1, 8, 1, false},      {8, 8, 0, false},
    };
    // 8192 × 8192 × 4 and 16384 × 16384 × 1 both come to 2^28 bytes and pass, one more row fails;
    // zero area passes, a negative side or zero bytes fails, and products too big for 64 bits must
    // be refused rather than wrap.
    for (const auto& c : cases)
        EXPECT_EQ(Bitmap::within_limit(c.width, c.height, c.bytes), c.within) << c.width << " x " << c.height;
}

TEST(Bitmap, ConvertOnlyWhenFormatOrAlignmentAsks) {
    Bitmap b;
    b.create(3, 1, RGBA32, 1);
    const uint8_t px[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    std::memcpy(b.pixels(), px, 12);
    const uint8_t* before = b.pixels();
    // Same format and alignment returns true without reallocating, so the pointer is unchanged.
    EXPECT_TRUE(b.convert(RGBA32, 1));
    EXPECT_EQ(b.pixels(), before) << "nothing to do";
    EXPECT_TRUE(b.convert(RGBA32, 8));
    // Alignment 8 rounds the 12-byte row up to a 16-byte pitch, keeping the pixel bytes.
    EXPECT_EQ(b.pitch(), 16);
    EXPECT_EQ(std::memcmp(b.pixels(), px, 12), 0);

    // A conversion beyond the pixel cap (a gray picture one row over 8192 x 8192 to
    // RGBA) is refused and leaves the picture as it was.
    Bitmap big;
    // One byte per pixel fits the cap; four bytes per pixel of the same size does not.
    big.create(8192, 8193, GRAY8, 1);
    big.row(8192)[8191] = 99;
    EXPECT_THROW(big.convert(RGBA32, 1), RuntimeException);
    EXPECT_EQ(big.format(), GRAY8);
    EXPECT_EQ(big.height(), 8193);
    EXPECT_EQ(big.row(8192)[8191], 99);
}

// Every conversion of one pixel; the source colour, where it has one, is
// (0xFF, 0x80, 0x40) with alpha 0x11 for the 32-bit formats.
TEST(Bitmap, ConvertsEverySourceToEveryTarget) {
    struct Case {
        int from;
        std::vector<uint8_t> source;
        int to;
        std::vector<uint8_t> expected;
    };
    const uint16_t w555 = (0x1F << 10) | (0x10 << 5) | 0x08;  // 0xFF, 0x80, 0x40
    const std::vector<uint8_t> s555 = {uint8_t(w555), uint8_t(w555 >> 8)};
    // Worked gray values: 0.2125 × 255 = 54.19 gives 54, 0.7154 × 255 = 182.4 gives 182, 0.073 ×
    // 255 = 18.6 gives 18. The 3-3-2 index packs the top 3 bits of red, 3 of green and 2 of blue:
    // 0xE0 | 0x10 | 0x01 = 0xF1. Back from 5-5-5, red 0x1F becomes 0xF8 since its low three bits
    // are gone.
    const std::vector<Case> cases = {
        // gray weights: truncation of 0.2125 R + 0.7154 G + 0.073 B
        {RGB24, {255, 255, 255}, GRAY8, {255}},
        {RGB24, {255, 0, 0}, GRAY8, {54}},
        {RGB24, {0, 255, 0}, GRAY8, {182}},
        {RGB24, {0, 0, 255}, GRAY8, {18}},
        {BGR24, {255, 0, 0}, GRAY8, {18}},
        {RGBA32, {0, 255, 0, 0}, GRAY8, {182}},
        {BGRA32, {0, 0, 255, 9}, GRAY8, {54}},
        {RGB555, s555, GRAY8, {uint8_t(int(0.2125f * 248.0 + 0.7154f * 128.0 + 0.073f * 64.0))}},
        {GRAY8, {99}, GRAY8, {99}},
        // 5-5-5
        {GRAY8, {255}, RGB555, {0xFF, 0x7F}},
        {RGB24, {0xFF, 0x80, 0x40}, RGB555, s555},
        {BGRA32, {0x40, 0x80, 0xFF, 0x11}, RGB555, s555},
        {RGB555, s555, RGB24, {0xF8, 0x80, 0x40}},
        {RGB555, s555, BGRA32, {0x40, 0x80, 0xF8, 255}},
        // 3-3-2 index
        {RGB24, {0xFF, 0x80, 0x40}, INDEXED8, {0xF1}},
        {BGR24, {0x40, 0x80, 0xFF}, INDEXED8, {0xF1}},
        {RGBA32, {0xFF, 0x80, 0x40, 0x11}, INDEXED8, {0xF1}},
        {RGB555, s555, INDEXED8, {0xF1}},
        {GRAY8, {0x37}, INDEXED8, {0x37}},
        // byte orders and alpha
        {RGB24, {1, 2, 3}, BGR24, {3, 2, 1}},
        {BGR24, {1, 2, 3}, RGB24, {3, 2, 1}},
        {RGB24, {1, 2, 3}, RGBA32, {1, 2, 3, 255}},
        {RGB24, {1, 2, 3}, BGRA32, {3, 2, 1, 255}},
        {RGBA32, {1, 2, 3, 4}, BGRA32, {3, 2, 1, 4}},
        {BGRA32, {1, 2, 3, 4}, RGBA32, {3, 2, 1, 4}},
        {RGBA32, {1, 2, 3, 4}, RGB24, {1, 2, 3}},
        {BGRA32, {1, 2, 3, 4}, BGR24, {1, 2, 3}},
        {GRAY8, {7}, RGB24, {7, 7, 7}},
        {GRAY8, {7}, BGRA32, {7, 7, 7, 255}},
    };
    for (const Case& c : cases) {
        std::unique_ptr<Bitmap> b(rowOf(c.from, c.source));
        b->convert(c.to, 1);
        EXPECT_EQ(b->format(), c.to);
        EXPECT_EQ(firstPixel(*b), c.expected) << "format " << c.from << " to " << c.to;
    }
}

TEST(Bitmap, PalettesOfIndexedConversions) {
    std::unique_ptr<Bitmap> colour(rowOf(RGB24, {0xFF, 0x80, 0x40}));
    colour->convert(INDEXED8, 1);
    const uint8_t* p = colour->palette();
    ASSERT_NE(p, nullptr);
    // Entry 0xF1 holds the quantized colour; the loop checks that every entry moves its index bits
    // back to the top of each channel.
    EXPECT_EQ(std::vector<uint8_t>(p + 3 * 0xF1, p + 3 * 0xF1 + 3), (std::vector<uint8_t>{0xE0, 0x80, 0x40}));
    for (int i = 0; i < 256; ++i) {
        EXPECT_EQ(p[3 * i], i & 0xE0);
        EXPECT_EQ(p[3 * i + 1], (i << 3) & 0xE0);
        EXPECT_EQ(p[3 * i + 2], (i << 6) & 0xC0);
    }

    std::unique_ptr<Bitmap> gray(rowOf(GRAY8, {3}));
    gray->convert(INDEXED8, 1);
    // A gray source gets a ramp palette where entry i is level i.
    for (int i = 0; i < 256; ++i) EXPECT_EQ(gray->palette()[3 * i + 1], i);

    // An indexed source keeps its palette, and converts through it to colour.
    std::unique_ptr<Bitmap> indexed(rowOf(INDEXED8, {5, 5, 5}));
    // Entry 5 starts at byte 15, three bytes per entry.
    indexed->palette()[15] = 10, indexed->palette()[16] = 20, indexed->palette()[17] = 30;
    indexed->convert(INDEXED8, 4);
    EXPECT_EQ(indexed->pitch(), 4);
    EXPECT_EQ(indexed->palette()[16], 20);
    // Converting to RGB24 looks each index up in the palette, then drops the palette.
    indexed->convert(RGB24, 1);
    EXPECT_EQ(firstPixel(*indexed), (std::vector<uint8_t>{10, 20, 30}));
    EXPECT_EQ(indexed->palette(), nullptr);
}

TEST(Bitmap, CopyAndFlip) {
    Bitmap b;
    b.create(2, 3, GRAY8, 4);
    for (int y = 0; y < 3; ++y) b.row(y)[0] = uint8_t(10 + y);
    // Flipping three rows swaps the first and last and leaves the middle one.
    b.flipVertical();
    EXPECT_EQ(b.row(0)[0], 12);
    EXPECT_EQ(b.row(1)[0], 11);
    EXPECT_EQ(b.row(2)[0], 10);

    Bitmap copy;
    copy.copyFrom(b);
    EXPECT_EQ(copy.pitch(), 4);
    // copyFrom keeps pitch 4, so the 12 bytes compared include each row's padding.
    EXPECT_EQ(std::memcmp(copy.pixels(), b.pixels(), 12), 0);

    Bitmap one;
    one.create(2, 1, GRAY8, 1);
    one.row(0)[1] = 9;
    one.flipVertical();
    EXPECT_EQ(one.row(0)[1], 9);
}
