#include "player/PngWriter.h"

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace player {

namespace {

// libpng reports through these; the message is kept for the caller and control goes
// back to the setjmp in write_png_rgb.
void on_png_error(png_structp png, png_const_charp message) {
    auto* error = static_cast<std::string*>(png_get_error_ptr(png));
    if (error) *error = message ? message : "PNG error";
    png_longjmp(png, 1);
}

void on_png_warning(png_structp, png_const_charp) {}

// Everything that must survive a longjmp lives here, outside the frame that calls
// setjmp, so no local needs to be volatile.
struct PngTarget {
    FILE* file = nullptr;
    png_structp png = nullptr;
    png_infop info = nullptr;
};

bool write_rows(PngTarget& t, int32_t width, int32_t height, const uint8_t* rows, size_t stride) {
    if (setjmp(png_jmpbuf(t.png))) return false;
    png_init_io(t.png, t.file);
    png_set_IHDR(t.png, t.info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // One fixed filter instead of libpng's choice per row, which costs more than the
    // compression itself: frames are many and large, and this writes them in about
    // half the time, at the same size on the frames we measured.
    png_set_filter(t.png, 0, PNG_FILTER_PAETH);
    png_write_info(t.png, t.info);
    for (int32_t y = 0; y < height; ++y)
        png_write_row(t.png, const_cast<png_bytep>(rows + size_t(y) * stride));
    png_write_end(t.png, nullptr);
    return true;
}

}  // namespace

bool write_png_rgb(const char* path, int32_t width, int32_t height, const uint8_t* rows, size_t stride,
                   std::string& error) {
    if (width <= 0 || height <= 0 || !rows || stride < size_t(width) * 3) {
        error = "no picture to write";
        return false;
    }
    PngTarget t;
    t.file = std::fopen(path, "wb");
    if (!t.file) {
        error = std::strerror(errno);
        return false;
    }
    t.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &error, on_png_error, on_png_warning);
    if (t.png) t.info = png_create_info_struct(t.png);
    bool ok = t.png && t.info && write_rows(t, width, height, rows, stride);
    if (!t.png || !t.info) error = "out of memory";
    png_destroy_write_struct(t.png ? &t.png : nullptr, t.info ? &t.info : nullptr);
    if (std::fclose(t.file) != 0 && ok) {
        error = std::strerror(errno);
        ok = false;
    }
    if (!ok) std::remove(path);
    return ok;
}

}  // namespace player
