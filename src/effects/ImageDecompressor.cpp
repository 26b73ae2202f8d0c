#include "effects/ImageDecompressor.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>

#include "image/Bitmap.h"
#include "image/JpegMemoryDecoder.h"
#include "support/Alloc.h"
#include "support/FileSourceC.h"
#include "support/RuntimeException.h"

using namespace vexcode;

// The library's state between calls. A fatal error jumps back to the setjmp of the call
// in progress (start or step).
struct ImageDecompressor::Jpeg : JpegMemoryDecoder {};

ImageDecompressor::ImageDecompressor() : jpeg_(new Jpeg()) {}

ImageDecompressor::~ImageDecompressor() {
    abort_decoding();
    delete jpeg_;
    delete output_;
    free_bytes(compressed_);
}

int32_t ImageDecompressor::rows_for(int32_t height, int32_t steps) {
    if (steps < 1) steps = 1;
    return int32_t((int64_t(height) + steps - 1) / steps);
}

void ImageDecompressor::abort_decoding() { jpeg_->close(); }

void ImageDecompressor::reset() {
    abort_decoding();
    state_ = kIdle;
    index_ = -1;
}

bool ImageDecompressor::prepare(int32_t largest, int32_t width, int32_t height, char* error) {
    auto fail = [&](const char* text) {
        if (error) std::snprintf(error, 256, "%s", text);
        return false;
    };
    if (largest > capacity_) {
        auto* block = static_cast<uint8_t*>(alloc_bytes(size_t(largest)));
        if (!block) return fail("Out of memory!");
        free_bytes(compressed_);
        compressed_ = block;
        capacity_ = largest;
    }
    if (output_ && width == width_ && height == height_) return true;
    abort_decoding();
    state_ = kIdle;
    index_ = -1;
    if (width <= 0 || height <= 0 || !Bitmap::within_limit(width, height, 4)) return fail("Out of memory!");
    auto* bitmap = new Bitmap();
    try {
        bitmap->create(width, height, RGBA32, 1);
    } catch (const RuntimeException& e) {
        delete bitmap;
        return fail(e.message());
    }
    delete output_;
    output_ = bitmap;
    width_ = width;
    height_ = height;
    return true;
}

bool ImageDecompressor::start(const char* name, int32_t index, FileSourceC* source, int32_t steps) {
    abort_decoding();
    state_ = kIdle;
    index_ = -1;
    if (!name || !source || !output_ || !compressed_) return false;
    const int32_t size = source->file_size(name);
    if (size <= 0 || size > capacity_) return false;
    if (source->read_into(compressed_, capacity_, name) != size) return false;
    compressed_size_ = size;

    Jpeg& j = *jpeg_;
    if (setjmp(j.jump)) {
        abort_decoding();
        return false;
    }
    j.open(compressed_, size_t(compressed_size_));
    jpeg_read_header(&j.cinfo, TRUE);
    jpeg_calc_output_dimensions(&j.cinfo);
    const int components = j.cinfo.output_components;
    if ((components != 1 && components != 3) || int64_t(j.cinfo.output_width) != width_ ||
        int64_t(j.cinfo.output_height) != height_) {
        abort_decoding();
        return false;
    }
    // Rows come out as the texture takes them: RGBA, the alpha byte filled in (255).
    j.cinfo.out_color_space = JCS_EXT_RGBA;
    jpeg_start_decompress(&j.cinfo);
    // The first row out makes the library decode its first rows of blocks and the
    // context it smooths them with: done here, in the frame that starts the picture
    // and decodes nothing else, that work does not make the first slice the dearest.
    JSAMPROW first = output_->row(height_ - 1);
    jpeg_read_scanlines(&j.cinfo, &first, 1);
    ++rows_decoded_;
    rows_per_step_ = rows_for(height_, steps);
    state_ = kDecoding;
    index_ = index;
    return true;
}

bool ImageDecompressor::step() {
    if (state_ == kDone) return true;
    if (state_ != kDecoding) return false;
    Jpeg& j = *jpeg_;
    if (setjmp(j.jump)) {
        abort_decoding();
        state_ = kIdle;
        index_ = -1;
        return false;
    }
    // Each row goes straight to its place in the output, whose bottom row comes first.
    for (int32_t n = 0; n < rows_per_step_ && j.cinfo.output_scanline < j.cinfo.output_height; ++n) {
        JSAMPROW row = output_->row(height_ - 1 - int32_t(j.cinfo.output_scanline));
        jpeg_read_scanlines(&j.cinfo, &row, 1);
        ++rows_decoded_;
    }
    if (j.cinfo.output_scanline < j.cinfo.output_height) return false;
    // Every row is out; what follows the picture data does not matter here.
    abort_decoding();
    state_ = kDone;
    return true;
}

bool ImageDecompressor::request(const char* name, int32_t index, FileSourceC* source, int32_t steps, bool finish) {
    if (state_ == kDone && index_ == index) return true;
    const bool to_the_end = steps > 1 ? finish : true;
    if (state_ == kIdle || index_ != index) {
        if (!start(name, index, source, std::max(steps - 1, 1))) return false;
        if (!to_the_end) return false;
    }
    if (!to_the_end) return step();
    while (state_ == kDecoding) step();
    return state_ == kDone;
}
