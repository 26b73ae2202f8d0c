#pragma once

#include <csetjmp>
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include <jpeglib.h>

namespace vexcode {

// libjpeg set up to decode a file held whole in memory, shared by the picture codec and
// the zoom's row-by-row decompressor so that both refuse the same hostile files.
//
// The library reports fatal errors (damaged data, data cut short, a file of more than
// kMaxScans scans, work arrays beyond kLibraryMemory) by a longjmp to `jump`. The
// caller does `if (setjmp(d.jump)) { ...; close(); }` in the frame that calls the
// library, before open() and before every later call into it; no frame with C++
// destructors may lie between the library and that frame. Warnings are dropped: there
// is nowhere to show them.
struct JpegMemoryDecoder {
    // Room for the library's work arrays (progressive pictures keep every coefficient):
    // generous for any picture the bitmap cap admits, small next to what a lying header
    // could ask for.
    static constexpr long kLibraryMemory = 1L << 30;
    // A progressive file may hold thousands of tiny scans, each costing a pass over the
    // whole picture; real encoders write about ten. Beyond this many it is refused.
    static constexpr int kMaxScans = 1000;

    jpeg_decompress_struct cinfo;
    jpeg_error_mgr errors;
    jpeg_source_mgr source;
    jpeg_progress_mgr progress;
    std::jmp_buf jump;
    bool created = false;

    // Creates the decompressor over `size` bytes at `data` (which must outlive it) and
    // sets the limits. May jump.
    void open(const uint8_t* data, size_t size);
    // Destroys the decompressor if it exists; never jumps.
    void close();
};

}  // namespace vexcode
