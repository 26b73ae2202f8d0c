// The whole scene import on arbitrary input: the bytes are cut at each "\n#~#\n" into a
// scene text ("scene.lws") and up to two object files ("a.lwo", "b.lwo"), served from a
// cache-only file source so nothing touches the disk. The texture manager has no demo
// interface, so every texture load fails as a missing picture would.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "engine/Scene.h"
#include "engine/TextureManager.h"
#include "support/FileSourceC.h"
#include "support/RuntimeException.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    static const char kCut[] = "\n#~#\n";
    const size_t cut = sizeof kCut - 1;
    const char* names[] = {"scene.lws", "a.lwo", "b.lwo"};
    vexcode::FileSourceC source;
    source.set_mode(vexcode::FileSourceC::kCacheOnly);
    size_t start = 0;
    for (int part = 0; part < 3; ++part) {
        size_t end = start;
        while (end < size && !(part < 2 && end + cut <= size && !std::memcmp(data + end, kCut, cut))) ++end;
        source.add_to_cache(names[part], data + start, int32_t(end - start));
        if (end >= size) break;
        start = end + cut;
    }
    vexcode::TextureManager textures(nullptr);
    try {
        vexcode::Scene scene(&textures);
        scene.import("scene.lws", source, nullptr);
    } catch (const vexcode::RuntimeException& e) {
        // For telling what an input reaches when triaging: LWS_IMPORT_VERBOSE=1.
        if (std::getenv("LWS_IMPORT_VERBOSE")) std::fprintf(stderr, "%s\n", e.message());
    }
    return 0;
}
