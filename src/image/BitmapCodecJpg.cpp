#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <jpeglib.h>

#include "image/Bitmap.h"
#include "image/BitmapCodecs.h"
#include "support/Alloc.h"
#include "support/RuntimeException.h"

namespace vexcode {

namespace {

// Everything the decoder touches after setjmp lives here, not in locals: the library
// reports fatal errors by a longjmp back into decode(), which then throws. No frame
// with C++ destructors lies between the library and that jump target.
struct JpegState {
    jpeg_decompress_struct cinfo;
    jpeg_error_mgr errors;
    jpeg_source_mgr source;
    jpeg_progress_mgr progress;
    std::jmp_buf jump;
    bool created = false;
};

// Room for the library's work arrays (progressive pictures keep every coefficient):
// generous for any picture the bitmap cap admits, small next to what a lying header
// could ask for.
constexpr long kLibraryMemory = 1L << 30;

void onFatal(j_common_ptr cinfo) {
    auto* state = reinterpret_cast<JpegState*>(cinfo->client_data);
    std::longjmp(state->jump, 1);
}

// Warnings about damaged data would go to stderr; the reader has nowhere to show them.
void onMessage(j_common_ptr) {}

// A progressive file may hold thousands of tiny scans, each costing a pass over the
// whole picture; real encoders write about ten. Beyond this many the file is refused.
constexpr int kMaxScans = 1000;

void onProgress(j_common_ptr cinfo) {
    auto* d = reinterpret_cast<j_decompress_ptr>(cinfo);
    if (d->input_scan_number > kMaxScans) onFatal(cinfo);
}

void sourceNothing(j_decompress_ptr) {}

// The whole file is the buffer from the start: there is never more data.
boolean sourceFill(j_decompress_ptr cinfo) {
    onFatal(reinterpret_cast<j_common_ptr>(cinfo));
    return FALSE;
}

void sourceSkip(j_decompress_ptr cinfo, long count) {
    if (count <= 0) return;
    jpeg_source_mgr* src = cinfo->src;
    if (size_t(count) > src->bytes_in_buffer) onFatal(reinterpret_cast<j_common_ptr>(cinfo));
    src->next_input_byte += count;
    src->bytes_in_buffer -= size_t(count);
}

void decode(JpegState& s, const uint8_t* data, int32_t size, Bitmap& target) {
    s.cinfo.err = jpeg_std_error(&s.errors);
    s.errors.error_exit = onFatal;
    s.errors.output_message = onMessage;
    s.cinfo.client_data = &s;
    if (setjmp(s.jump)) {
        jpeg_destroy_decompress(&s.cinfo);
        s.created = false;
        VX_THROW("Jpeg decompression error!");
    }
    jpeg_create_decompress(&s.cinfo);
    s.created = true;
    s.cinfo.mem->max_memory_to_use = kLibraryMemory;
    s.progress.progress_monitor = onProgress;
    s.cinfo.progress = &s.progress;

    s.source.init_source = sourceNothing;
    s.source.fill_input_buffer = sourceFill;
    s.source.skip_input_data = sourceSkip;
    s.source.resync_to_restart = jpeg_resync_to_restart;
    s.source.term_source = sourceNothing;
    s.source.next_input_byte = data;
    s.source.bytes_in_buffer = size_t(size);
    s.cinfo.src = &s.source;

    jpeg_read_header(&s.cinfo, TRUE);
    jpeg_calc_output_dimensions(&s.cinfo);
    const int components = s.cinfo.output_components;
    if (components != 1 && components != 3) VX_THROW("Unknown jpeg format!");
    // Refuse a picture the bitmap could not hold before the library sets up for it.
    if (int64_t(s.cinfo.output_width) * s.cinfo.output_height * components > Bitmap::kMaxPixelBytes)
        VX_THROW("Out of memory!");
    jpeg_start_decompress(&s.cinfo);

    target.create(int32_t(s.cinfo.output_width), int32_t(s.cinfo.output_height), components == 1 ? GRAY8 : RGB24, 1);
    // With alignment 1 a bitmap row is exactly one output scan line: decode in place.
    while (s.cinfo.output_scanline < s.cinfo.output_height) {
        JSAMPROW row = target.row(int32_t(s.cinfo.output_scanline));
        jpeg_read_scanlines(&s.cinfo, &row, 1);
    }
    jpeg_finish_decompress(&s.cinfo);
    jpeg_destroy_decompress(&s.cinfo);
    s.created = false;
}

}  // namespace

bool BitmapCodecJpg::read(Bitmap& target, InputStream& in) {
    uint8_t* data = nullptr;
    JpegState state;
    try {
        int32_t size = 0;
        data = codec_detail::readWholeStream(in, &size);
        decode(state, data, size, target);
        free_bytes(data);
        codec_detail::setLastError(nullptr);
        return true;
    } catch (const RuntimeException& e) {
        if (state.created) jpeg_destroy_decompress(&state.cinfo);
        free_bytes(data);
        codec_detail::setLastError(e.message());
        return false;
    }
}

}  // namespace vexcode
