#include "velkaram/VideoSegment.h"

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
    int a = 0, b = 0, c = 0, n = 0;
    if (std::sscanf(shard.c_str(), "shard=%d/%d%n", &a, &b, &n) != 2 || size_t(n) != shard.size()) return false;
    tag.shard = a;
    tag.shard_count = b;
    if (std::sscanf(frames.c_str(), "frames=%d+%d/%d%n", &a, &b, &c, &n) != 3 || size_t(n) != frames.size()) return false;
    tag.first = a;
    tag.frames = b;
    tag.total = c;
    if (std::sscanf(fps.c_str(), "fps=%d%n", &a, &n) != 1 || size_t(n) != fps.size()) return false;
    tag.fps = a;
    double s = 0;
    if (std::sscanf(start.c_str(), "start=%lf%n", &s, &n) != 1 || size_t(n) != start.size()) return false;
    tag.music_start = s;
    if (document.rfind("document=", 0) != 0) return false;
    tag.document = document.substr(9);
    return tag.shard >= 1 && tag.shard <= tag.shard_count && tag.first >= 0 && tag.frames >= 1 && tag.total >= 1 &&
           int64_t(tag.first) + tag.frames <= tag.total && tag.fps >= 1 && s >= 0;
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
