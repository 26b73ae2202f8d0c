// The join's check of a set of segments, each as ffprobe would describe it: the input
// is one segment tag a line (a line that is not a tag is no segment); a line that
// starts with "!" describes a segment holding one frame fewer than its tag says, one
// that starts with "~" a segment of another size. The check must end quickly whatever
// the tags claim (a count of two billion shards), and what it accepts must be every
// shard of one render once, in order, covering its frames without gap or overlap.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "velkaram/VideoSegment.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<velkaram::ProbedSegment> segments;
    size_t begin = 0;
    while (begin <= text.size() && segments.size() < 256) {
        size_t end = text.find('\n', begin);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(begin, end - begin);
        begin = end + 1;
        const bool short_one = !line.empty() && line[0] == '!';
        const bool other_size = !line.empty() && line[0] == '~';
        if (short_one || other_size) line.erase(0, 1);
        velkaram::ProbedSegment s;
        if (!velkaram::parse_segment_tag(line, s.tag)) continue;
        s.name = "segment " + std::to_string(segments.size());
        s.path = "/" + s.name;
        s.codec = "h264 High yuv420p";
        s.width = other_size ? 32 : 64;
        s.height = 48;
        s.rate = std::to_string(s.tag.fps) + "/1";
        s.frames = s.tag.frames - (short_one ? 1 : 0);
        segments.push_back(std::move(s));
    }
    if (segments.empty()) return 0;
    std::string why;
    if (!velkaram::check_segments(segments, why)) {
        if (why.empty()) std::abort();
        return 0;
    }
    const velkaram::SegmentTag& a = segments.front().tag;
    if (int64_t(a.shard_count) != int64_t(segments.size())) std::abort();
    int64_t next_frame = 0;
    for (size_t i = 0; i < segments.size(); ++i) {
        const velkaram::ProbedSegment& s = segments[i];
        if (s.tag.shard != int32_t(i + 1) || s.tag.shard_count != a.shard_count || s.tag.total != a.total ||
            s.tag.document != a.document || s.width != segments.front().width || s.frames != s.tag.frames ||
            s.tag.first != next_frame)
            std::abort();
        next_frame += s.tag.frames;
    }
    if (next_frame != a.total) std::abort();
    return 0;
}
