#include "velkaram/ChunkTree.h"

#include <cstdio>
#include <cstring>

namespace velkaram {

namespace {

uint32_t word_at(const std::vector<uint8_t>& bytes, uint64_t at) {
    return uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16 |
           uint32_t(bytes[at + 3]) << 24;
}

struct Problem {
    std::string text;
    uint64_t offset = 0;
};

// Reads the chunks of [begin, end) at `depth`. True when they fill the range exactly;
// otherwise `problem` says what is wrong and where, and `out` holds the chunks before it.
bool read_sequence(const std::vector<uint8_t>& bytes, uint64_t begin, uint64_t end, int depth,
                   const char* container, std::vector<ChunkNode>& out, Problem& problem) {
    char text[160];
    for (uint64_t pos = begin; pos < end;) {
        if (end - pos < 12) {
            std::snprintf(text, sizeof text, "truncated chunk header: %llu bytes left in the %s where 12 are needed",
                          (unsigned long long)(end - pos), container);
            problem = {text, pos};
            return false;
        }
        uint32_t size = word_at(bytes, pos + 8);
        if (size < 12) {
            std::snprintf(text, sizeof text, "chunk size %u is below 12, the size of its own header", size);
            problem = {text, pos};
            return false;
        }
        if (size > end - pos) {
            std::snprintf(text, sizeof text, "chunk size %u runs %llu bytes past the end of the %s", size,
                          (unsigned long long)(size - (end - pos)), container);
            problem = {text, pos};
            return false;
        }
        ChunkNode node;
        node.offset = pos;
        node.ident = word_at(bytes, pos);
        node.version = word_at(bytes, pos + 4);
        node.payload_size = size - 12;
        node.depth = depth;
        out.push_back(std::move(node));
        pos += size;
    }
    return true;
}

// Decides, for each chunk, whether its payload is a chunk sequence, and goes on into
// the ones that are. Every level of a payload is read once, so the work stays in
// proportion to the file times the nesting depth.
void find_nested(const std::vector<uint8_t>& bytes, std::vector<ChunkNode>& nodes, uint64_t& count) {
    for (ChunkNode& node : nodes) {
        ++count;
        if (node.payload_size == 0 || node.depth + 1 >= kMaxNestingShown) continue;
        std::vector<ChunkNode> children;
        Problem ignored;
        uint64_t begin = node.offset + 12;
        if (!read_sequence(bytes, begin, begin + node.payload_size, node.depth + 1, "chunk", children, ignored))
            continue;
        node.nested = true;
        node.children = std::move(children);
        find_nested(bytes, node.children, count);
    }
}

}  // namespace

ChunkTree scan_chunk_tree(const std::vector<uint8_t>& bytes, const char* signature, uint32_t signature_length) {
    ChunkTree tree;
    for (uint32_t i = 0; i < signature_length; ++i) {
        if (i >= bytes.size()) {
            tree.problem = "bad signature: the file ends inside the signature \"" +
                           std::string(signature, signature_length) + "\"";
            tree.problem_offset = bytes.size();
            return tree;
        }
        if (bytes[i] != uint8_t(signature[i])) {
            tree.problem = "bad signature: expected \"" + std::string(signature, signature_length) + "\"";
            tree.problem_offset = i;
            return tree;
        }
    }
    tree.signature_ok = true;
    Problem problem;
    if (!read_sequence(bytes, signature_length, bytes.size(), 0, "file", tree.chunks, problem)) {
        tree.problem = problem.text;
        tree.problem_offset = problem.offset;
    }
    find_nested(bytes, tree.chunks, tree.count);
    return tree;
}

}  // namespace velkaram
