// The JPEG codec reading arbitrary bytes from memory. A picture it accepts is also
// converted the way the importers take it, and written back where the codec writes, so
// that every size the reader lets through is exercised downstream. Nothing may read or
// write outside its buffers or allocate beyond the bitmap cap.
#include <cstddef>
#include <cstdint>

#include "FuzzImage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_image::decodeAndUse(vexcode::kCodecJpg, data, size);
    return 0;
}
