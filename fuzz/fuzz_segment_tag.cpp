// The tag a video segment of a sharded render carries in its container, as `velkaram
// video join` reads it back from any file it is given. Whatever is accepted must agree
// with itself (the shard among the shards, its frames within the render's) and read
// back the same after being written again.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "velkaram/VideoSegment.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    velkaram::SegmentTag tag;
    if (!velkaram::parse_segment_tag(text, tag)) return 0;
    if (tag.shard < 1 || tag.shard > tag.shard_count || tag.first < 0 || tag.frames < 1 ||
        int64_t(tag.first) + tag.frames > tag.total || tag.fps < 1 || !(tag.music_start >= 0))
        std::abort();
    velkaram::SegmentTag again;
    if (!velkaram::parse_segment_tag(velkaram::format_segment_tag(tag), again)) std::abort();
    if (again.shard != tag.shard || again.shard_count != tag.shard_count || again.first != tag.first ||
        again.frames != tag.frames || again.total != tag.total || again.fps != tag.fps ||
        again.document != tag.document || again.music != tag.music ||
        std::fabs(again.music_start - tag.music_start) > 1e-6)
        std::abort();
    return 0;
}
