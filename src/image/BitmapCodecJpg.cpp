#include <csetjmp>
#include <cstring>

#include "image/Bitmap.h"
#include "image/BitmapCodecs.h"
#include "image/JpegMemoryDecoder.h"
#include "support/Alloc.h"
#include "support/RuntimeException.h"

namespace vexcode {

namespace {

// With `rgba`, every picture comes out as RGBA32, rows bottom-up when `bottomUp`;
// otherwise as it is stored: GRAY8 or RGB24, top row first.
void decode(JpegMemoryDecoder& s, const uint8_t* data, int32_t size, Bitmap& target, bool rgba, bool bottomUp) {
    if (setjmp(s.jump)) {
        s.close();
        VX_THROW("Jpeg decompression error!");
    }
    s.open(data, size_t(size));
    jpeg_read_header(&s.cinfo, TRUE);
    jpeg_calc_output_dimensions(&s.cinfo);
    const int components = s.cinfo.output_components;
    if (components != 1 && components != 3) VX_THROW("Unknown jpeg format!");
    const int format = rgba ? RGBA32 : components == 1 ? GRAY8 : RGB24;
    // Refuse a picture the bitmap could not hold before the library sets up for it.
    if (!Bitmap::within_limit(s.cinfo.output_width, s.cinfo.output_height, bytesPerPixel(format)))
        VX_THROW("Out of memory!");
    // The library's own colour conversion fills in the alpha byte (255).
    if (rgba) s.cinfo.out_color_space = JCS_EXT_RGBA;
    jpeg_start_decompress(&s.cinfo);

    // Every row is written by the decoder: the block is not cleared first.
    const auto width = int32_t(s.cinfo.output_width), height = int32_t(s.cinfo.output_height);
    if (!target.allocate(width, height, width * bytesPerPixel(format), format)) VX_THROW("Out of memory!");
    // With alignment 1 a bitmap row is exactly one output scan line: decode in place.
    while (s.cinfo.output_scanline < s.cinfo.output_height) {
        const auto y = int32_t(s.cinfo.output_scanline);
        JSAMPROW row = target.row(bottomUp ? height - 1 - y : y);
        jpeg_read_scanlines(&s.cinfo, &row, 1);
    }
    jpeg_finish_decompress(&s.cinfo);
    s.close();
}

bool read_jpeg(Bitmap& target, InputStream& in, bool rgba, bool bottomUp) {
    uint8_t* data = nullptr;
    JpegMemoryDecoder state;
    try {
        int32_t size = 0;
        data = codec_detail::readWholeStream(in, &size);
        decode(state, data, size, target, rgba, bottomUp);
        free_bytes(data);
        codec_detail::setLastError(nullptr);
        return true;
    } catch (const RuntimeException& e) {
        state.close();
        free_bytes(data);
        codec_detail::setLastError(e.message());
        return false;
    }
}

}  // namespace

bool BitmapCodecJpg::read(Bitmap& target, InputStream& in) { return read_jpeg(target, in, false, false); }

bool BitmapCodecJpg::readRgba(Bitmap& target, InputStream& in, bool bottomUp) {
    return read_jpeg(target, in, true, bottomUp);
}

}  // namespace vexcode
