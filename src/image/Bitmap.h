#pragma once

#include <cstdint>

namespace vexcode {

// Pixel formats; the codes are stored and compared as numbers and never change.
enum PixelFormat : uint8_t {
    INDEXED8 = 0,  // palette index
    GRAY8 = 1,     // 0 black .. 255 white
    RGB555 = 2,    // little-endian word: red bits 10-14, green 5-9, blue 0-4
    RGB24 = 3,     // bytes red, green, blue
    BGR24 = 4,     // bytes blue, green, red
    RGBA32 = 5,    // bytes red, green, blue, alpha
    BGRA32 = 6,    // bytes blue, green, red, alpha
};

// 0 for a code that is not a format.
int bitsPerPixel(int format);
int bytesPerPixel(int format);

// The engine's in-memory picture: rows of pixels, row 0 the top row, and a 256-entry
// RGB palette while the format is INDEXED8. Created with new and deleted by whoever
// holds the pointer.
class Bitmap {
public:
    // The largest pixel block any bitmap allocates (256 MiB: 8192 x 8192 RGBA). A
    // picture header can name up to 65535 x 65535 pixels; this is what keeps a lying
    // header from allocating gigabytes. Larger requests fail as out of memory.
    static constexpr int64_t kMaxPixelBytes = int64_t(256) << 20;

    // True when a picture of this size, at this many bytes per pixel, stays within
    // kMaxPixelBytes. Takes any sizes a header can state, negative or up to 2^32, without
    // overflowing on the way.
    static bool within_limit(int64_t width, int64_t height, int64_t bytes_per_pixel) {
        if (width < 0 || height < 0 || bytes_per_pixel <= 0) return false;
        if (width == 0 || height == 0) return true;
        // Each side at most the cap, so the product below stays under 2^56.
        return width <= kMaxPixelBytes && height <= kMaxPixelBytes &&
               width * height <= kMaxPixelBytes / bytes_per_pixel;
    }

    Bitmap() = default;
    Bitmap(const Bitmap&) = delete;
    Bitmap& operator=(const Bitmap&) = delete;
    virtual ~Bitmap();

    // Reallocates when any of the four differs from the current values (content then
    // undefined; a palette for INDEXED8). False when an allocation fails, in which case
    // the bitmap is left empty. Never throws.
    bool allocate(int32_t width, int32_t height, int32_t pitch, int format);
    // Pitch = width x bytes per pixel rounded up to `alignment` (a power of two, else
    // "Illegal pitch alignment of %d"). Clears to black: 32-bit formats get alpha 255.
    void create(int32_t width, int32_t height, int format, int32_t alignment);
    void copyFrom(const Bitmap& other);
    // Converts every pixel to the format and realigns the rows. On "Out of memory!"
    // the bitmap is left as it was.
    bool convert(int format, int32_t alignment);
    void flipVertical();

    int32_t width() const { return width_; }
    int32_t height() const { return height_; }
    int32_t pitch() const { return pitch_; }
    int format() const { return format_; }
    int bitsPerPixel() const { return vexcode::bitsPerPixel(format_); }
    int bytesPerPixel() const { return vexcode::bitsPerPixel(format_) / 8; }
    uint8_t* pixels() { return pixels_; }
    const uint8_t* pixels() const { return pixels_; }
    uint8_t* row(int32_t y) { return pixels_ + int64_t(y) * pitch_; }
    const uint8_t* row(int32_t y) const { return pixels_ + int64_t(y) * pitch_; }
    // 768 bytes (256 x red, green, blue) or null.
    uint8_t* palette() { return palette_; }
    const uint8_t* palette() const { return palette_; }

private:
    void release();

    int32_t width_ = 0;
    int32_t height_ = 0;
    int32_t pitch_ = 0;
    uint8_t format_ = GRAY8;
    uint8_t* pixels_ = nullptr;
    uint8_t* palette_ = nullptr;
};

// The gray level of a colour: 0.2125 R + 0.7154 G + 0.073 B, truncated.
uint8_t grayOf(int red, int green, int blue);

}  // namespace vexcode
