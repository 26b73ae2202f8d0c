#include <csetjmp>
#include <cstring>

#include <png.h>

#include "image/Bitmap.h"
#include "image/BitmapCodecs.h"
#include "support/Alloc.h"
#include "support/RuntimeException.h"

namespace vexcode {

namespace {

// Everything touched after setjmp lives here: libpng reports errors by a longjmp
// back into decode(), which then throws. No frame with C++ destructors lies between.
struct PngState {
    png_structp png = nullptr;
    png_infop info = nullptr;
    const uint8_t* data = nullptr;
    size_t size = 0;
    size_t position = 0;
    png_bytep* rows = nullptr;  // alloc_bytes
};

// The largest side libpng accepts from a header; the bitmap cap limits the area.
constexpr png_uint_32 kMaxSide = 32768;

void readFromMemory(png_structp png, png_bytep out, size_t count) {
    auto* s = static_cast<PngState*>(png_get_io_ptr(png));
    if (count > s->size - s->position) png_error(png, "read past the end of the data");
    std::memcpy(out, s->data + s->position, count);
    s->position += count;
}

// The library's default handlers print to stderr; the reader reports by its result.
void onWarning(png_structp, png_const_charp) {}
[[noreturn]] void onError(png_structp png, png_const_charp) { png_longjmp(png, 1); }

void destroy(PngState& s) {
    if (s.png) png_destroy_read_struct(&s.png, s.info ? &s.info : nullptr, nullptr);
    s.png = nullptr;
    s.info = nullptr;
    free_bytes(s.rows);
    s.rows = nullptr;
}

void decode(PngState& s, Bitmap& target) {
    if (s.size < 8 || png_sig_cmp(s.data, 0, 8) != 0) VX_THROW("This is not a PNG file");
    s.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, onError, onWarning);
    if (!s.png) VX_THROW("Out of memory!");
    s.info = png_create_info_struct(s.png);
    if (!s.info) VX_THROW("Out of memory!");
    if (setjmp(png_jmpbuf(s.png))) {
        destroy(s);
        VX_THROW("PNG error!");
    }
    png_set_user_limits(s.png, kMaxSide, kMaxSide);
    png_set_read_fn(s.png, &s, readFromMemory);
    png_read_info(s.png, s.info);

    png_uint_32 width = 0, height = 0;
    int depth = 0, colourType = 0, interlace = 0;
    png_get_IHDR(s.png, s.info, &width, &height, &depth, &colourType, &interlace, nullptr, nullptr);
    if (colourType == PNG_COLOR_TYPE_GRAY_ALPHA) VX_THROW("Unsupported format!");

    png_set_strip_16(s.png);
    png_set_packing(s.png);
    if (colourType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(s.png);
    if (colourType == PNG_COLOR_TYPE_GRAY && depth < 8) png_set_expand_gray_1_2_4_to_8(s.png);
    if (png_get_valid(s.png, s.info, PNG_INFO_tRNS)) {
        png_set_tRNS_to_alpha(s.png);
        // There is no gray-with-alpha bitmap: a gray picture with a transparent level
        // becomes RGBA so that its transparency is kept.
        if (colourType == PNG_COLOR_TYPE_GRAY) png_set_gray_to_rgb(s.png);
    }

    double fileGamma = 0.45455;
    int intent = 0;
    if (!png_get_sRGB(s.png, s.info, &intent)) {
        double gamma = 0;
        if (png_get_gAMA(s.png, s.info, &gamma)) fileGamma = gamma;
    }
    png_set_gamma(s.png, 2.2, fileGamma);
    png_set_interlace_handling(s.png);
    png_read_update_info(s.png, s.info);

    const int channels = png_get_channels(s.png, s.info);
    const int format = channels == 1 ? GRAY8 : channels == 3 ? RGB24 : channels == 4 ? RGBA32 : -1;
    if (format < 0 || png_get_rowbytes(s.png, s.info) != size_t(width) * channels) VX_THROW("Unsupported format!");
    if (!Bitmap::within_limit(width, height, channels)) VX_THROW("Out of memory!");

    target.create(int32_t(width), int32_t(height), format, 1);
    s.rows = static_cast<png_bytep*>(alloc_bytes(sizeof(png_bytep) * (height ? height : 1)));
    if (!s.rows) VX_THROW("Out of memory!");
    // With alignment 1 a bitmap row is exactly one decoded row: decode in place.
    for (png_uint_32 y = 0; y < height; ++y) s.rows[y] = target.row(int32_t(y));
    png_read_image(s.png, s.rows);
    png_read_end(s.png, nullptr);
    destroy(s);
}

}  // namespace

bool BitmapCodecPng::read(Bitmap& target, InputStream& in) {
    PngState state;
    uint8_t* data = nullptr;
    try {
        int32_t size = 0;
        data = codec_detail::readWholeStream(in, &size);
        state.data = data;
        state.size = size_t(size);
        decode(state, target);
        free_bytes(data);
        codec_detail::setLastError(nullptr);
        return true;
    } catch (const RuntimeException& e) {
        destroy(state);
        free_bytes(data);
        codec_detail::setLastError(e.message());
        return false;
    }
}

}  // namespace vexcode
