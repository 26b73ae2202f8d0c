/*
 * Stores a picture as height rows of pitch bytes in one of seven pixel formats, with a 768-byte
 * RGB palette for indexed pictures, and converts between formats a row at a time. allocate
 * reserves storage and answers false on failure; create, copyFrom, convert and flipVertical build
 * on it or on alloc_bytes and throw through VX_THROW instead. convert fills a separate Bitmap and
 * then exchanges every field with it.
 */
#include "image/Bitmap.h"

#include <cstring>
#include <utility>

#include "support/Alloc.h"
#include "support/RuntimeException.h"

namespace vexcode {

int bitsPerPixel(int format) {
    static const int kBits[] = {8, 8, 16, 24, 24, 32, 32};
    // Formats outside the table give 0 bits, hence 0 bytes per pixel and a pitch of 0 from
    // alignedPitch.
    return format >= 0 && format <= BGRA32 ? kBits[format] : 0;
}

int bytesPerPixel(int format) { return bitsPerPixel(format) / 8; }

uint8_t grayOf(int red, int green, int blue) {
    // The weights are single-precision constants; the sum is formed in double.
    const double sum = double(0.2125f) * red + double(0.7154f) * green + double(0.073f) * blue;
    const int gray = int(sum);
    return uint8_t(gray > 255 ? 255 : gray);
}

namespace {

// Zero and negative numbers fail.
bool isPowerOfTwo(int32_t n) { return n > 0 && (n & (n - 1)) == 0; }

void checkAlignment(int32_t alignment) {
    if (!isPowerOfTwo(alignment)) VX_THROW("Illegal pitch alignment of %d", alignment);
}

// Row length in bytes rounded up to the alignment; -1 when it does not fit 32 bits.
int32_t alignedPitch(int32_t width, int format, int32_t alignment) {
    // Example: width 10 at 3 bytes per pixel with alignment 4 gives 30 bytes, rounded up to 32. A
    // negative width counts as zero.
    const int64_t bytes = int64_t(width < 0 ? 0 : width) * bytesPerPixel(format);
    const int64_t pitch = (bytes + alignment - 1) / alignment * alignment;
    return pitch > INT32_MAX ? -1 : int32_t(pitch);
}

struct Rgba {
    uint8_t r, g, b, a;
};

// The colour of pixel x of a source row; alpha 255 for formats without one.
inline Rgba sourcePixel(const uint8_t* row, int32_t x, int format, const uint8_t* palette) {
    // Palette entries are three bytes, red first; an indexed row without a palette reads as black.
    // RGB555 is a little-endian word with red in bits 10 to 14, green 5 to 9 and blue 0 to 4, each
    // moved to the top of a byte, so 0x7FFF reads as 248, 248, 248.
    switch (format) {
    case INDEXED8: {
        const uint8_t* p = palette ? palette + 3 * row[x] : nullptr;
        return p ? Rgba{p[0], p[1], p[2], 255} : Rgba{0, 0, 0, 255};
    }
    case GRAY8: return {row[x], row[x], row[x], 255};
    case RGB555: {
        const unsigned w = row[2 * x] | (row[2 * x + 1] << 8);
        return {uint8_t((w >> 7) & 0xF8), uint8_t((w >> 2) & 0xF8), uint8_t((w << 3) & 0xF8), 255};
    }
    case RGB24: return {row[3 * x], row[3 * x + 1], row[3 * x + 2], 255};
    case BGR24: return {row[3 * x + 2], row[3 * x + 1], row[3 * x], 255};
    case RGBA32: return {row[4 * x], row[4 * x + 1], row[4 * x + 2], row[4 * x + 3]};
    default: return {row[4 * x + 2], row[4 * x + 1], row[4 * x], row[4 * x + 3]};  // BGRA32
    }
}

void convertRow(const uint8_t* src, int from, const uint8_t* palette, uint8_t* dst, int to, int32_t width) {
    // The conversions pictures usually need on their way to a texture, done directly
    // rather than a pixel at a time through the general path (same results).
    if (from == to) {
        // Only width pixels are copied; the padding at the end of each target row is not written.
        std::memcpy(dst, src, size_t(width) * size_t(bytesPerPixel(from)));
        return;
    }
    if (to == RGBA32 && (from == GRAY8 || from == RGB24)) {
        // Grey is widened by reading its one byte for red, green and blue; RGB24 by reading its
        // three bytes in order. Alpha is opaque in both.
        const int step = from == GRAY8 ? 1 : 3;
        const int green = from == GRAY8 ? 0 : 1, blue = from == GRAY8 ? 0 : 2;
        for (int32_t x = 0; x < width; ++x, src += step, dst += 4) {
            dst[0] = src[0];
            dst[1] = src[green];
            dst[2] = src[blue];
            dst[3] = 255;
        }
        return;
    }
    if (to == GRAY8 && (from == RGBA32 || from == RGB24)) {
        const int step = from == RGBA32 ? 4 : 3;
        for (int32_t x = 0; x < width; ++x, src += step) dst[x] = grayOf(src[0], src[1], src[2]);
        return;
    }
    for (int32_t x = 0; x < width; ++x) {
        switch (to) {
        // Indexed targets hold 3 bits of red, 3 of green and 2 of blue, matching the palette
        // convert builds; grey and indexed sources copy their byte as the index. From RGB555,
        // red's bits 12 to 14 land in bits 5 to 7, green's 7 to 9 in 2 to 4 and blue's 3 to 4 in 0
        // to 1.
        case INDEXED8:
            if (from == INDEXED8 || from == GRAY8) {
                dst[x] = src[x];
            } else if (from == RGB555) {
                const unsigned w = src[2 * x] | (src[2 * x + 1] << 8);
                dst[x] = uint8_t(((w >> 7) & 0xE0) | ((w >> 5) & 0x1C) | ((w >> 3) & 0x03));
            } else {
                const Rgba c = sourcePixel(src, x, from, palette);
                dst[x] = uint8_t((c.r & 0xE0) | ((c.g >> 3) & 0x1C) | (c.b >> 6));
            }
            break;
        case GRAY8:
            if (from == GRAY8) {
                dst[x] = src[x];
            } else {
                const Rgba c = sourcePixel(src, x, from, palette);
                dst[x] = grayOf(c.r, c.g, c.b);
            }
            break;
        case RGB555: {
            unsigned w;
            if (from == RGB555) {
                w = src[2 * x] | (src[2 * x + 1] << 8);
            } else if (from == GRAY8) {
                // Grey keeps its top five bits in each channel: 255 becomes 31, 31, 31, the word
                // 0x7FFF.
                const unsigned g = src[x] >> 3;
                w = (g << 10) | (g << 5) | g;
            } else {
                const Rgba c = sourcePixel(src, x, from, palette);
                w = ((c.r >> 3) << 10) | ((c.g >> 3) << 5) | (c.b >> 3);
            }
            dst[2 * x] = uint8_t(w);
            dst[2 * x + 1] = uint8_t(w >> 8);
            break;
        }
        case RGB24:
        case BGR24: {
            const Rgba c = sourcePixel(src, x, from, palette);
            uint8_t* d = dst + 3 * x;
            if (to == RGB24) {
                d[0] = c.r, d[1] = c.g, d[2] = c.b;
            } else {
                d[0] = c.b, d[1] = c.g, d[2] = c.r;
            }
            break;
        }
        default: {  // RGBA32, BGRA32
            const Rgba c = sourcePixel(src, x, from, palette);
            uint8_t* d = dst + 4 * x;
            if (to == RGBA32) {
                d[0] = c.r, d[1] = c.g, d[2] = c.b;
            } else {
                d[0] = c.b, d[1] = c.g, d[2] = c.r;
            }
            d[3] = c.a;
            break;
        }
        }
    }
}

}  // namespace

Bitmap::~Bitmap() { release(); }

void Bitmap::release() {
    free_bytes(pixels_);
    free_bytes(palette_);
    pixels_ = palette_ = nullptr;
}

bool Bitmap::allocate(int32_t width, int32_t height, int32_t pitch, int format) {
    // A request of the same shape keeps the block and its contents. Any other frees first and
    // zeroes the fields, so a failure leaves an empty GRAY8 picture rather than the old one.
    if (width == width_ && height == height_ && pitch == pitch_ && format == format_) return true;
    release();
    width_ = height_ = pitch_ = 0;
    format_ = GRAY8;
    const int64_t bytes = int64_t(height) * pitch;
    if (bytes > kMaxPixelBytes) return false;
    // A zero or negative byte count allocates no pixels yet still records the size.
    if (bytes > 0) {
        pixels_ = static_cast<uint8_t*>(alloc_bytes(size_t(bytes)));
        if (!pixels_) return false;
    }
    if (format == INDEXED8) {
        palette_ = static_cast<uint8_t*>(alloc_bytes(768));
        if (!palette_) {
            release();
            return false;
        }
    }
    width_ = width;
    height_ = height;
    pitch_ = pitch;
    format_ = uint8_t(format);
    return true;
}

void Bitmap::create(int32_t width, int32_t height, int format, int32_t alignment) {
    // The alignment is checked before anything changes. RGBA32 and BGRA32 are filled with opaque
    // black, all others with zero bytes, including storage reused from a picture of the same
    // shape.
    checkAlignment(alignment);
    const int32_t pitch = alignedPitch(width, format, alignment);
    if (pitch < 0 || !allocate(width, height, pitch, format)) VX_THROW("Out of memory!");
    if (pixels_) {
        if (format == RGBA32 || format == BGRA32) {
            const uint8_t black[4] = {0, 0, 0, 255};
            for (int32_t y = 0; y < height_; ++y)
                for (int32_t x = 0; x < width_; ++x) std::memcpy(row(y) + 4 * x, black, 4);
        } else {
            std::memset(pixels_, 0, size_t(int64_t(height_) * pitch_));
        }
    }
    if (palette_) std::memset(palette_, 0, 768);
}

void Bitmap::copyFrom(const Bitmap& other) {
    if (&other == this) return;
    if (!allocate(other.width_, other.height_, other.pitch_, other.format_)) VX_THROW("Out of memory!");
    // The whole pitch-by-height block is copied, row padding included.
    if (pixels_ && other.pixels_) std::memcpy(pixels_, other.pixels_, size_t(int64_t(height_) * pitch_));
    if (palette_ && other.palette_) std::memcpy(palette_, other.palette_, 768);
}

bool Bitmap::convert(int format, int32_t alignment) {
    checkAlignment(alignment);
    // A same-format picture whose pitch already fits the alignment is left alone; otherwise it is
    // rebuilt, even in the same format, to take the new pitch.
    if (format == format_ && pitch_ % alignment == 0) return true;
    // Converted into a fresh block, which then takes the place of this one: the pixels
    // are not copied first, and a failed allocation leaves the picture as it was.
    const int32_t pitch = alignedPitch(width_, format, alignment);
    Bitmap target;
    if (pitch < 0 || !target.allocate(width_, height_, pitch, format)) VX_THROW("Out of memory!");
    if (target.pixels_ && pixels_)
        for (int32_t y = 0; y < height_; ++y)
            convertRow(row(y), format_, palette_, target.row(y), format, width_);
    if (format == INDEXED8) {
        uint8_t* palette = target.palette_;
        if (format_ == INDEXED8) {
            if (palette_) std::memcpy(palette, palette_, 768);
        } else if (format_ == GRAY8) {
            // From grey the palette is a ramp, so each index shows its own grey level.
            for (int i = 0; i < 256; ++i) palette[3 * i] = palette[3 * i + 1] = palette[3 * i + 2] = uint8_t(i);
        } else {
            // The 3-3-2 palette: index 0xFF gives 224, 224, 192, and index 0 black.
            for (int i = 0; i < 256; ++i) {
                palette[3 * i] = uint8_t(i & 0xE0);
                palette[3 * i + 1] = uint8_t((i << 3) & 0xE0);
                palette[3 * i + 2] = uint8_t((i << 6) & 0xC0);
            }
        }
    }
    // After the swaps target holds the old blocks and frees them when it goes out of scope.
    std::swap(width_, target.width_);
    std::swap(height_, target.height_);
    std::swap(pitch_, target.pitch_);
    std::swap(format_, target.format_);
    std::swap(pixels_, target.pixels_);
    std::swap(palette_, target.palette_);
    return true;
}

void Bitmap::flipVertical() {
    // Rows are swapped in pairs through one spare row; the middle row of an odd height stays put.
    if (!pixels_ || pitch_ <= 0) return;
    uint8_t* spare = static_cast<uint8_t*>(alloc_bytes(size_t(pitch_)));
    if (!spare) VX_THROW("Out of memory!");
    for (int32_t i = 0; i < height_ / 2; ++i) {
        uint8_t* a = row(i);
        uint8_t* b = row(height_ - 1 - i);
        std::memcpy(spare, a, size_t(pitch_));
        std::memcpy(a, b, size_t(pitch_));
        std::memcpy(b, spare, size_t(pitch_));
    }
    free_bytes(spare);
}

}  // namespace vexcode
