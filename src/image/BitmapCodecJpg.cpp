#include <csetjmp>
#include <cstring>

#include "image/Bitmap.h"
#include "image/BitmapCodecs.h"
#include "image/JpegMemoryDecoder.h"
#include "support/Alloc.h"
#include "support/RuntimeException.h"

namespace vexcode {

namespace {

void decode(JpegMemoryDecoder& s, const uint8_t* data, int32_t size, Bitmap& target) {
    if (setjmp(s.jump)) {
        s.close();
        VX_THROW("Jpeg decompression error!");
    }
    s.open(data, size_t(size));
    jpeg_read_header(&s.cinfo, TRUE);
    jpeg_calc_output_dimensions(&s.cinfo);
    const int components = s.cinfo.output_components;
    if (components != 1 && components != 3) VX_THROW("Unknown jpeg format!");
    // Refuse a picture the bitmap could not hold before the library sets up for it.
    if (!Bitmap::within_limit(s.cinfo.output_width, s.cinfo.output_height, components))
        VX_THROW("Out of memory!");
    jpeg_start_decompress(&s.cinfo);

    target.create(int32_t(s.cinfo.output_width), int32_t(s.cinfo.output_height), components == 1 ? GRAY8 : RGB24, 1);
    // With alignment 1 a bitmap row is exactly one output scan line: decode in place.
    while (s.cinfo.output_scanline < s.cinfo.output_height) {
        JSAMPROW row = target.row(int32_t(s.cinfo.output_scanline));
        jpeg_read_scanlines(&s.cinfo, &row, 1);
    }
    jpeg_finish_decompress(&s.cinfo);
    s.close();
}

}  // namespace

bool BitmapCodecJpg::read(Bitmap& target, InputStream& in) {
    uint8_t* data = nullptr;
    JpegMemoryDecoder state;
    try {
        int32_t size = 0;
        data = codec_detail::readWholeStream(in, &size);
        decode(state, data, size, target);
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

}  // namespace vexcode
