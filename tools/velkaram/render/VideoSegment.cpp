#include "velkaram/VideoSegment.h"

#include <charconv>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>

namespace velkaram {

const char kSegmentTagKey[] = "velkaram_segment";

std::string format_segment_tag(const SegmentTag& tag) {
    char head[256];
    std::snprintf(head, sizeof head, "format=1 shard=%d/%d frames=%d+%d/%d fps=%d start=%.6f ", int(tag.shard),
                  int(tag.shard_count), int(tag.first), int(tag.frames), int(tag.total), int(tag.fps), tag.music_start);
    return head + ("document=" + tag.document) + " music=" + tag.music;
}

namespace {

// Reads "PREFIX" then whole numbers separated by the characters of SEPARATORS, all of
// TEXT and nothing else; numbers that do not fit an int32 are refused, not wrapped.
bool read_numbers(const std::string& text, const char* prefix, const char* separators, int32_t* out, int count) {
    const size_t start = std::strlen(prefix);
    if (text.compare(0, start, prefix) != 0) return false;
    const char* p = text.data() + start;
    const char* end = text.data() + text.size();
    for (int i = 0; i < count; ++i) {
        if (i > 0) {
            if (p == end || *p != separators[i - 1]) return false;
            ++p;
        }
        const auto [next, ec] = std::from_chars(p, end, out[i]);
        if (ec != std::errc() || next == p) return false;
        p = next;
    }
    return p == end;
}

}  // namespace

bool parse_segment_tag(const std::string& text, SegmentTag& tag) {
    const size_t music_at = text.find(" music=");
    if (music_at == std::string::npos) return false;
    tag.music = text.substr(music_at + 7);
    std::istringstream in(text.substr(0, music_at));
    std::string format, shard, frames, fps, start, document;
    if (!(in >> format >> shard >> frames >> fps >> start >> document)) return false;
    std::string rest;
    if (in >> rest) return false;
    if (format != "format=1") return false;
    int32_t v[3] = {};
    if (!read_numbers(shard, "shard=", "/", v, 2)) return false;
    tag.shard = v[0];
    tag.shard_count = v[1];
    if (!read_numbers(frames, "frames=", "+/", v, 3)) return false;
    tag.first = v[0];
    tag.frames = v[1];
    tag.total = v[2];
    if (!read_numbers(fps, "fps=", "", v, 1)) return false;
    tag.fps = v[0];
    double s = 0;
    int n = 0;
    if (std::sscanf(start.c_str(), "start=%lf%n", &s, &n) != 1 || size_t(n) != start.size()) return false;
    // A render starts within the tick range, far below a billion seconds.
    if (!(s >= 0 && s <= 1e9)) return false;
    tag.music_start = s;
    if (document.rfind("document=", 0) != 0) return false;
    tag.document = document.substr(9);
    return tag.shard >= 1 && tag.shard <= tag.shard_count && tag.first >= 0 && tag.frames >= 1 && tag.total >= 1 &&
           int64_t(tag.first) + tag.frames <= tag.total && tag.fps >= 1;
}

std::string document_fingerprint(const std::string& path) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return {};
    uint64_t hash = 1469598103934665603ull;
    unsigned char buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
        for (size_t i = 0; i < n; ++i) hash = (hash ^ buffer[i]) * 1099511628211ull;
    const bool failed = std::ferror(f) != 0;
    std::fclose(f);
    if (failed) return {};
    char text[24];
    std::snprintf(text, sizeof text, "%016" PRIx64, hash);
    return text;
}

}  // namespace velkaram
