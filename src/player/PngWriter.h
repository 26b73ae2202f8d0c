#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace player {

// Writes an 8-bit RGB picture as a PNG file: `rows` holds `height` rows of `width`
// pixels (3 bytes each), the top row first, each row `stride` bytes after the one
// before (a negative stride writes a bottom-up picture, as OpenGL reads it, without
// copying it first). The same pixels always give the same bytes (nothing time-dependent is
// written). The file is made beside `path` and renamed into place (an existing file
// is replaced only with `replace`). False, with the reason in `error` and no file left
// behind, on failure.
bool write_png_rgb(const char* path, int32_t width, int32_t height, const uint8_t* rows, ptrdiff_t stride,
                   std::string& error, bool replace = false);

}  // namespace player
