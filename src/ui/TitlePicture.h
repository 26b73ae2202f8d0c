#pragma once

#include <cstdint>

namespace ui {

inline constexpr int kTitlePictureWidth = 400;
inline constexpr int kTitlePictureHeight = 260;

// Paints the dialog's title picture (24-bit RGB, top row first) into `rgb`, which
// holds kTitlePictureWidth x kTitlePictureHeight x 3 bytes. The picture is computed,
// so it is part of the binary without any file beside it.
void paint_title_picture(uint8_t* rgb);

}  // namespace ui
