// The LWO2 reader on arbitrary bytes, with the level-2 trace on so that every trace
// line and the dumps of skipped bytes run too. Any input must end in a complete
// object or the parser's exception; every read must stay inside the block.
#include <cstddef>
#include <cstdint>
#include <new>

#include "lightwave/LWObject.h"
#include "lightwave/TraceText.h"
#include "support/RuntimeException.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 0x7FFFFFFF) return 0;
    importlw::TraceText trace;
    try {
        importlw::LWObject object("fuzz.lwo", data, int32_t(size), &trace, 2);
    } catch (const vexcode::RuntimeException&) {
    }
    return 0;
}
