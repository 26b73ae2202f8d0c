#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace velkaram {

// What a video segment of a sharded render says of itself, in one container tag
// (kSegmentTagKey), so that `velkaram video join` can tell whether segments belong
// together and cover the render: which shard of how many, which of the whole render's
// frames it holds, and what the joined video needs to add the music.
struct SegmentTag {
    int32_t shard = 0;        // from 1
    int32_t shard_count = 0;
    int32_t first = 0;        // the whole render's number of its first frame
    int32_t frames = 0;       // how many it holds
    int32_t total = 0;        // the whole render's frames
    int32_t fps = 0;
    double music_start = 0;   // where in the music the whole render's first frame lies, in seconds
    std::string document;     // document_fingerprint of the rendered document
    std::string music;        // the music file the render found (absolute), or empty
};

// The tag's key. Matroska writes tag names in capitals: compare without case.
extern const char kSegmentTagKey[];

// "format=1 shard=2/4 frames=10+10/40 fps=10 start=0.000000 document=... music=...";
// the music path comes last and runs to the end, so that it may hold spaces.
std::string format_segment_tag(const SegmentTag& tag);
// False for a text format_segment_tag did not make, or whose numbers do not agree.
bool parse_segment_tag(const std::string& text, SegmentTag& tag);

// A segment as ffprobe describes it, for the join.
struct ProbedSegment {
    std::string name;   // as given
    std::string path;   // absolute
    SegmentTag tag;
    std::string codec;  // "h264 High yuv420p"
    int width = 0, height = 0;
    std::string rate;   // "10/1"
    long long frames = -1;
};

// Whether the segments are every shard of one render, each once and whole, in the
// same format; they are sorted into the render's order. False with the reason.
bool check_segments(std::vector<ProbedSegment>& segments, std::string& why);

// A fingerprint of a file's bytes (64-bit FNV-1a in hex) that tells documents apart
// well enough to catch segments of two different documents; empty when it cannot be read.
std::string document_fingerprint(const std::string& path);

}  // namespace velkaram
