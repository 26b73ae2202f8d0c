#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace velkaram {

// One chunk of a document as the tool shows it.
struct ChunkNode {
    uint64_t offset = 0;  // of the 12-byte header, from the start of the file
    uint32_t ident = 0;
    uint32_t version = 0;
    uint32_t payload_size = 0;
    int depth = 0;
    // The payload read as a chunk sequence that fills it exactly; otherwise it is
    // shown as data.
    bool nested = false;
    std::vector<ChunkNode> children;
};

struct ChunkTree {
    bool signature_ok = false;
    std::vector<ChunkNode> chunks;  // top level; those before a problem
    std::string problem;            // empty when the document is sound
    uint64_t problem_offset = 0;
    uint64_t count = 0;             // chunks in the whole tree
};

// Payloads are searched for nested chunks down to this depth; deeper ones show as data.
constexpr int kMaxNestingShown = 64;

// Checks the signature and reads the top level with the rules of the document reader
// (a 12-byte header, a size of at least 12, nothing beyond the end of the file), then
// finds nested chunks in every payload.
ChunkTree scan_chunk_tree(const std::vector<uint8_t>& bytes, const char* signature, uint32_t signature_length);

}  // namespace velkaram
