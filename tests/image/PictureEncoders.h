#pragma once

// Pictures for the tests, encoded by the libraries' own encoders.

#include <cstdint>
#include <vector>

namespace pictures {

using Bytes = std::vector<uint8_t>;

struct PngSpec {
    int width = 1, height = 1;
    int colourType = 2;  // PNG_COLOR_TYPE_*
    int bitDepth = 8;
    bool interlaced = false;
    Bytes rows = {};     // packed rows as the format stores them, top row first
    Bytes palette = {};  // RGB triples for colour type 3
    Bytes trns = {};     // the tRNS chunk's payload, when not empty
};
Bytes encodePng(const PngSpec& spec);

// components 1 (gray), 3 (RGB) or 4 (CMYK); pixels top row first.
Bytes encodeJpeg(int width, int height, int components, const Bytes& pixels, int quality = 95);
// A progressive RGB JPEG: `manyScans` false uses libjpeg's usual script (about ten
// scans); true sends every AC coefficient of every component on its own, in six
// successive-approximation steps (over a thousand scans).
Bytes encodeProgressiveJpeg(int width, int height, const Bytes& rgb, bool manyScans);
// What libjpeg itself decodes from the bytes (its default output, top row first).
Bytes decodeJpegReference(const Bytes& jpeg, int* width, int* height, int* components);

}  // namespace pictures
