#include "image/JpegMemoryDecoder.h"

namespace vexcode {

namespace {

void onFatal(j_common_ptr cinfo) {
    auto* decoder = static_cast<JpegMemoryDecoder*>(cinfo->client_data);
    std::longjmp(decoder->jump, 1);
}

void onMessage(j_common_ptr) {}

void onProgress(j_common_ptr cinfo) {
    if (reinterpret_cast<j_decompress_ptr>(cinfo)->input_scan_number > JpegMemoryDecoder::kMaxScans) onFatal(cinfo);
}

void sourceNothing(j_decompress_ptr) {}

// The whole file is in the buffer from the start: asking for more means it is cut short.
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

}  // namespace

void JpegMemoryDecoder::open(const uint8_t* data, size_t size) {
    close();
    cinfo.err = jpeg_std_error(&errors);
    errors.error_exit = onFatal;
    errors.output_message = onMessage;
    cinfo.client_data = this;
    jpeg_create_decompress(&cinfo);
    created = true;
    cinfo.mem->max_memory_to_use = kLibraryMemory;
    progress.progress_monitor = onProgress;
    cinfo.progress = &progress;

    source.init_source = sourceNothing;
    source.fill_input_buffer = sourceFill;
    source.skip_input_data = sourceSkip;
    source.resync_to_restart = jpeg_resync_to_restart;
    source.term_source = sourceNothing;
    source.next_input_byte = data;
    source.bytes_in_buffer = size;
    cinfo.src = &source;
}

void JpegMemoryDecoder::close() {
    if (created) jpeg_destroy_decompress(&cinfo);
    created = false;
}

}  // namespace vexcode
