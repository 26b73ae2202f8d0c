/*
 * Writes and reads the one-line tag that a sharded render stores in each video segment, and checks
 * a set of probed segments before they are joined. format_segment_tag and parse_segment_tag mirror
 * each other: the numeric fields come in a fixed order and the music path comes last, so it may
 * hold spaces. check_segments compares every segment with the first one and recomputes each
 * shard's frame range from shard, shard_count and total. It then sorts by shard and looks for
 * duplicates and gaps. document_fingerprint supplies the document field that both sides compare.
 */
#include "velkaram/VideoSegment.h"

#include <charconv>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <sstream>
#include <vector>

namespace velkaram {

const char kSegmentTagKey[] = "velkaram_segment";

std::string format_segment_tag(const SegmentTag& tag) {
    char head[256];
    // Only the numbers go through the fixed buffer; document and music are appended as strings, so
    // their length does not depend on it. Shard 2 of 4 of a 40-frame render at 10 fps gives
    // "shard=2/4 frames=10+10/40 fps=10".
    std::snprintf(head, sizeof head, "format=1 shard=%d/%d frames=%d+%d/%d fps=%d start=%.6f ", int(tag.shard),
                  int(tag.shard_count), int(tag.first), int(tag.frames), int(tag.total), int(tag.fps), tag.music_start);
    return head + ("document=" + tag.document) + " music=" + tag.music;
}

namespace {

// Reads "PREFIX" then whole numbers separated by the characters of SEPARATORS, all of
// TEXT and nothing else; numbers that do not fit an int32 are refused, not wrapped.
bool read_numbers(const std::string& text, const char* prefix, const char* separators, int32_t* out, int count) {
    // Separator i-1 must stand between number i-1 and number i. So "+/" for "frames=10+10/40"
    // wants '+' after the first number and '/' after the second.
    const size_t start = std::strlen(prefix);
    if (text.compare(0, start, prefix) != 0) return false;
    const char* p = text.data() + start;
    const char* end = text.data() + text.size();
    for (int i = 0; i < count; ++i) {
        if (i > 0) {
            if (p == end || *p != separators[i - 1]) return false;
            ++p;
        }
        // from_chars reports out-of-range values as an error instead of storing them, and it
        // accepts a leading '-'. Negative numbers therefore get through here and are refused only
        // by the final checks in parse_segment_tag.
        const auto [next, ec] = std::from_chars(p, end, out[i]);
        if (ec != std::errc() || next == p) return false;
        p = next;
    }
    // Anything after the last number, even a single space, fails the whole field.
    return p == end;
}

}  // namespace

bool parse_segment_tag(const std::string& text, SegmentTag& tag) {
    // The first " music=" splits the text, and the 7 skipped is that marker's length. Everything
    // after it is the path, spaces included.
    const size_t music_at = text.find(" music=");
    if (music_at == std::string::npos) return false;
    tag.music = text.substr(music_at + 7);
    std::istringstream in(text.substr(0, music_at));
    std::string format, shard, frames, fps, start, document;
    // The head must be exactly six space-separated words; a seventh word fails the tag, so the
    // document field can hold no space.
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
    // %n records how many characters were consumed, so "start=1.5x" is refused. A NaN that %lf
    // reads fails the range test below, because every comparison with NaN is false.
    if (std::sscanf(start.c_str(), "start=%lf%n", &s, &n) != 1 || size_t(n) != start.size()) return false;
    // A render starts within the tick range, far below a billion seconds.
    if (!(s >= 0 && s <= 1e9)) return false;
    tag.music_start = s;
    if (document.rfind("document=", 0) != 0) return false;
    tag.document = document.substr(9);
    // The int64_t sum keeps first + frames from wrapping near the int32 limit. For example,
    // first=10 frames=10 total=40 passes, while first=35 frames=10 total=40 fails.
    return tag.shard >= 1 && tag.shard <= tag.shard_count && tag.first >= 0 && tag.frames >= 1 && tag.total >= 1 &&
           int64_t(tag.first) + tag.frames <= tag.total && tag.fps >= 1;
}

namespace {

std::string frames_text(int32_t first, int32_t count) {
    // The last frame is computed in int64_t so a first near INT32_MAX does not wrap;
    // frames_text(10, 10) gives "frames 10 to 19".
    return "frames " + std::to_string(first) + " to " + std::to_string(int64_t(first) + count - 1);
}

std::string shard_name(const SegmentTag& t) {
    return "shard " + std::to_string(t.shard) + "/" + std::to_string(t.shard_count);
}

}  // namespace

// Whether the segments are every shard of one render, each once and whole, in the
// same format; they are sorted into the render's order. False with the reason.
bool check_segments(std::vector<ProbedSegment>& segments, std::string& why) {
    if (segments.empty()) {
        why = "no segment";
        return false;
    }
    const ProbedSegment& a = segments.front();
    auto quoted = [](const ProbedSegment& s) { return "\"" + s.name + "\""; };
    // Every segment is checked against the first; the first passes against itself, so only a later
    // one can name a mismatch.
    for (const ProbedSegment& s : segments) {
        const SegmentTag& t = s.tag;
        if (t.shard_count != a.tag.shard_count || t.total != a.tag.total) {
            why = quoted(s) + " is " + shard_name(t) + " of a render of " + std::to_string(t.total) + " frames, and " +
                  quoted(a) + " " + shard_name(a.tag) + " of " + std::to_string(a.tag.total) +
                  ": segments of different renders or splits would overlap or leave gaps";
            return false;
        }
        if (t.document != a.tag.document || t.fps != a.tag.fps || t.music_start != a.tag.music_start ||
            t.music != a.tag.music) {
            why = quoted(s) + " and " + quoted(a) + " are segments of different renders (document, --fps or --from)";
            return false;
        }
        if (s.width != a.width || s.height != a.height) {
            why = quoted(s) + " is " + std::to_string(s.width) + "x" + std::to_string(s.height) + ", " + quoted(a) +
                  " " + std::to_string(a.width) + "x" + std::to_string(a.height) + ": the segments differ in size";
            return false;
        }
        if (s.rate != a.rate) {
            why = quoted(s) + " runs at " + s.rate + " frames per second, " + quoted(a) + " at " + a.rate +
                  ": the segments differ in frame rate";
            return false;
        }
        if (s.codec != a.codec) {
            why = quoted(s) + " is " + s.codec + ", " + quoted(a) + " " + a.codec + ": the segments differ in codec";
            return false;
        }
        // The frames a shard holds follow from which shard of how many it is; a tag
        // that says otherwise was not made by a render.
        int32_t first = 0, end = 0;
        {
            // Shard k of n holds frames from total*(k-1)/n up to, not including, total*k/n,
            // rounded down. The arithmetic is in int64_t so total*shard cannot overflow. For 40
            // frames in 3 shards this gives 0–13, 13–26 and 26–40, that is 13, 13 and 14 frames.
            const int64_t total = t.total;
            first = int32_t(total * (t.shard - 1) / t.shard_count);
            end = int32_t(total * t.shard / t.shard_count);
        }
        if (t.first != first || t.frames != end - first) {
            why = quoted(s) + " says it holds " + frames_text(t.first, t.frames) + " as " + shard_name(t) + ", which holds " +
                  frames_text(first, end - first);
            return false;
        }
        // A probe that could not count frames leaves -1, which never equals a parsed frame count
        // of at least 1, so such a segment is refused here.
        if (s.frames != t.frames) {
            why = quoted(s) + " (" + shard_name(t) + ") holds " + std::to_string(s.frames) + " frames of its " +
                  std::to_string(t.frames) + ": the render of that shard did not finish; render it again";
            return false;
        }
    }
    // Sorting by shard puts equal shards side by side, so one pass over neighbours finds every
    // duplicate.
    std::stable_sort(segments.begin(), segments.end(),
                     [](const ProbedSegment& x, const ProbedSegment& y) { return x.tag.shard < y.tag.shard; });
    for (size_t i = 1; i < segments.size(); ++i)
        if (segments[i].tag.shard == segments[i - 1].tag.shard) {
            why = quoted(segments[i - 1]) + " and " + quoted(segments[i]) + " are both " + shard_name(segments[i].tag) +
                  ": give each shard once";
            return false;
        }
    // Each shard once and none beyond the count: the segments are the whole render
    // exactly when there are as many as the count says. Settled before any loop over
    // the count, which a crafted tag can make two billion long.
    if (int64_t(a.tag.shard_count) == int64_t(segments.size())) return true;
    std::vector<std::string> missing;
    size_t next = 0;
    // Walks shards 1..count in step with the sorted segments. It stops once a sixth entry, "...",
    // has been added. With shards 1 and 3 of 4 present, it lists shards 2 and 4 with their frame
    // ranges.
    for (int64_t shard = 1; shard <= a.tag.shard_count && missing.size() <= 5; ++shard) {
        if (next < segments.size() && segments[next].tag.shard == shard) {
            ++next;
            continue;
        }
        SegmentTag t = a.tag;
        t.shard = int32_t(shard);
        const int64_t total = t.total;
        const int32_t first = int32_t(total * (shard - 1) / t.shard_count);
        const int32_t end = int32_t(total * shard / t.shard_count);
        if (missing.size() < 5) missing.push_back(shard_name(t) + " (" + frames_text(first, end - first) + ")");
        else missing.push_back("...");
    }
    // This cannot underflow: the shards are distinct and each lies within 1..shard_count, and the
    // counts differ, so fewer segments than shards remain.
    const size_t count = size_t(a.tag.shard_count) - segments.size();
    why = std::string(count == 1 ? "a shard is" : std::to_string(count) + " shards are") + " missing: ";
    for (size_t i = 0; i < missing.size(); ++i) why += (i ? ", " : "") + missing[i];
    return false;
}

std::string document_fingerprint(const std::string& path) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return {};
    // Each byte is XORed into the hash and then multiplied, in 64 KiB reads, so the result depends
    // on every byte and its position.
    uint64_t hash = 1469598103934665603ull;
    unsigned char buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
        for (size_t i = 0; i < n; ++i) hash = (hash ^ buffer[i]) * 1099511628211ull;
    const bool failed = std::ferror(f) != 0;
    std::fclose(f);
    // A read error returns empty rather than the hash of part of the file; the printed hash is
    // always 16 zero-padded hex digits.
    if (failed) return {};
    char text[24];
    std::snprintf(text, sizeof text, "%016" PRIx64, hash);
    return text;
}

}  // namespace velkaram
