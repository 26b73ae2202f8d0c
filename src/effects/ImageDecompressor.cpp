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
        state_ = kIdle;
        index_ = -1;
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
    rows_per_step_ = rows_for(height_, steps);
    // The library decodes whole rows of blocks (block_rows_ picture rows each), one
    // ahead of the rows it gives out when it smooths across them. Frame k of the
    // picture (this one is frame 0, then one per step) has decoded about (k + 1) / F
    // of the block rows, F = steps + 1, and gives out the rows of all but the last:
    // every frame, this one included, gets an even share of the decoding, and no
    // slice carries the library's set-up or an extra row of blocks (see target_row
    // for shares under three rows of blocks).
    block_rows_ = std::max(1, j.cinfo.max_v_samp_factor) * DCTSIZE;
    frames_ = std::max(steps, 1) + 1;
    frame_ = 0;
    state_ = kDecoding;
    index_ = index;
    decode_to(target_row(0));
    frame_ = 1;
    return true;
}

int32_t ImageDecompressor::target_row(int32_t frame) const {
    if (frame >= frames_ - 1) return height_;
    const int64_t blocks = (int64_t(height_) + block_rows_ - 1) / block_rows_;
    // Any first row out makes the library decode two rows of blocks (one for the
    // context). Where a frame's share is less than three, that is this frame's share
    // already: it gives out one row, and each step after it an equal run of rows.
    if (blocks < 3 * int64_t(frames_)) return int32_t(std::min<int64_t>(1 + int64_t(frame) * rows_per_step_, height_));
    const int64_t decoded = (int64_t(frame + 1) * blocks + frames_ / 2) / frames_;
    const int64_t rows = (decoded - 1) * block_rows_;
    return int32_t(std::clamp<int64_t>(rows, 0, height_));
}

// Gives out rows up to (not including) `end`, each straight to its place in the
// output, whose bottom row comes first. Called under the caller's setjmp.
void ImageDecompressor::decode_to(int32_t end) {
    Jpeg& j = *jpeg_;
    while (int32_t(j.cinfo.output_scanline) < end) {
        JSAMPROW row = output_->row(height_ - 1 - int32_t(j.cinfo.output_scanline));
        jpeg_read_scanlines(&j.cinfo, &row, 1);
        ++rows_decoded_;
    }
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
    decode_to(target_row(frame_));
    ++frame_;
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
