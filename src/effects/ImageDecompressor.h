#pragma once

#include <cstdint>

namespace vexcode {
class Bitmap;
class FileSourceC;
}  // namespace vexcode

// Decodes one JPEG of a zoom sequence at a time into an RGBA picture of the sequence's
// size, a slice of rows per call if asked, so that the picture needed next can be
// prepared over several frames. A picture of another size or colour layout is refused.
class ImageDecompressor {
public:
    enum State : int32_t { kIdle = 0, kDecoding = 1, kDone = 2 };

    ImageDecompressor();
    ~ImageDecompressor();
    ImageDecompressor(const ImageDecompressor&) = delete;
    ImageDecompressor& operator=(const ImageDecompressor&) = delete;

    // Makes room for files of up to `largest` bytes and pictures of width x height.
    // False with "Out of memory!" or the bitmap's message in `error` (at least 256
    // bytes, may be null).
    bool prepare(int32_t largest, int32_t width, int32_t height, char* error);
    // Reads the file and starts decoding picture `index`; this call and `steps` slices
    // after it make the whole picture, each about an even share of the work. False when the file is missing, too large, damaged, or not of the
    // prepared size with 1 or 3 components.
    bool start(const char* name, int32_t index, vexcode::FileSourceC* source, int32_t steps);
    // Decodes the next slice; true once the picture is complete (the output then holds
    // it with its bottom row first). False while rows remain or after a decoding error
    // (the state is then idle).
    bool step();
    // Makes sure picture `index` is (or is becoming) the output. With `finish`, or with
    // fewer than two steps, decodes it to the end; otherwise starts it or advances it by
    // one slice. True when the picture is complete.
    bool request(const char* name, int32_t index, vexcode::FileSourceC* source, int32_t steps, bool finish);

    // Forgets the picture in progress or done (its index may mean another sequence now).
    void reset();

    State state() const { return state_; }
    int32_t index() const { return index_; }
    int32_t rows_per_step() const { return rows_per_step_; }
    // RGBA32, the prepared size; null before prepare.
    const vexcode::Bitmap* output() const { return output_; }
    // Rows decoded over the decompressor's life (for measuring the work per frame).
    int64_t rows_decoded() const { return rows_decoded_; }

    // ceil(height / steps), steps below 1 counting as 1.
    static int32_t rows_for(int32_t height, int32_t steps);

private:
    struct Jpeg;
    void abort_decoding();
    int32_t target_row(int32_t frame) const;
    void decode_to(int32_t end);

    uint8_t* compressed_ = nullptr;
    int32_t capacity_ = 0;
    int32_t compressed_size_ = 0;
    vexcode::Bitmap* output_ = nullptr;
    int32_t width_ = 0;
    int32_t height_ = 0;
    State state_ = kIdle;
    int32_t index_ = -1;
    int32_t rows_per_step_ = 1;
    int32_t block_rows_ = 16;  // picture rows per row of blocks
    int32_t frames_ = 2;       // frames a picture takes: the start and its steps
    int32_t frame_ = 0;        // the next of them
    int64_t rows_decoded_ = 0;
    Jpeg* jpeg_ = nullptr;
};
