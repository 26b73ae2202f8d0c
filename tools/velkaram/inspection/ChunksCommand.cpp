/*
 * Implements the `velkaram chunks` command. It parses the arguments, reads the whole file into
 * memory, hands the bytes to scan_chunk_tree with the fixed signature, and prints the resulting
 * tree to stdout as text or JSON. Both printers walk ChunkNode children recursively and
 * depth-first, one line or object per chunk. A problem found by the scan goes to stderr only after
 * stdout is flushed, so the chunks read before the fault appear first.
 */
#include "velkaram/ChunksCommand.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "velkaram/ChunkTree.h"
#include "velkaram/JsonWriter.h"
#include "velkaram/ToolCommand.h"

namespace velkaram {

namespace {

constexpr char kSignature[] = "VORNA|VELKARAM";
// This is the character count of kSignature without its terminating null, and scan_chunk_tree
// compares exactly this many bytes, so the two must change together.
constexpr uint32_t kSignatureLength = 14;

const char kUsage[] =
    "Usage: velkaram chunks FILE [--json]\n"
    "\n"
    "Checks the signature of a demo document (\"VORNA|VELKARAM\", 14 bytes) and prints\n"
    "its chunk tree: for each chunk the byte offset of its header, its depth, its\n"
    "payload size (the size field minus the 12 header bytes), its version and its\n"
    "identifier, in hex.\n"
    "\n"
    "Nested chunks are found by trying: a payload that parses as chunks to its exact\n"
    "end is shown as nested, any other payload as data. A payload that starts with\n"
    "fields and then holds chunks therefore shows as data, and data that happens to\n"
    "look like chunks shows as nested. Payloads are searched down to 64 levels.\n"
    "\n"
    "The top level is checked as the player reads it: a damaged document (wrong\n"
    "signature, a truncated header, a chunk size below 12, a chunk running past the end\n"
    "of the file) is reported on stderr with the problem and its byte offset, after the\n"
    "chunks before it have been printed.\n"
    "\n"
    "Options:\n"
    "  --json    print the tree as JSON (format: docs/velkaram-chunks.md)\n"
    "  --help    show this text\n"
    "\n"
    "Exit codes: 0 the document is sound, 1 it is damaged or cannot be read, 2 usage.\n";

// Appends to `bytes` in 64 KiB pieces until fread returns 0. ferror then tells a read error apart
// from the end of the file.
bool read_whole_file(const char* path, std::vector<uint8_t>& bytes, std::string& error) {
    FILE* file = std::fopen(path, "rb");
    if (!file) {
        error = std::strerror(errno);
        return false;
    }
    uint8_t piece[65536];
    size_t got;
    while ((got = std::fread(piece, 1, sizeof piece, file)) > 0) bytes.insert(bytes.end(), piece, piece + got);
    bool failed = std::ferror(file);
    // Saved before fclose, which may overwrite errno.
    int saved = errno;
    std::fclose(file);
    if (failed) error = std::strerror(saved);
    return !failed;
}

// Ten characters plus the null fit in 16; for example, 255 gives "0x000000ff".
std::string hex32(uint32_t v) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08x", v);
    return text;
}

// A chunk's line comes before its children's lines. The `%*s` width of 2*depth indents the ident,
// so a depth-2 chunk gets four spaces.
void print_text_nodes(const std::vector<ChunkNode>& nodes) {
    for (const ChunkNode& n : nodes) {
        std::printf("%12llu  %5d  %10u  %s  %*s%s  %s", (unsigned long long)n.offset, n.depth, n.payload_size,
                    hex32(n.version).c_str(), 2 * n.depth, "", hex32(n.ident).c_str(), n.nested ? "nested" : "data");
        if (n.nested) std::printf(" (%zu chunk%s)", n.children.size(), n.children.size() == 1 ? "" : "s");
        std::printf("\n");
        print_text_nodes(n.children);
    }
}

// Non-empty children open on a new line at indent+2, and the closing bracket is aligned to this
// chunk's pad. Every element except the last gets a trailing comma.
void print_json_nodes(const std::vector<ChunkNode>& nodes, int indent) {
    std::string pad(size_t(indent), ' ');
    for (size_t i = 0; i < nodes.size(); ++i) {
        const ChunkNode& n = nodes[i];
        std::printf("%s{\"offset\": %llu, \"depth\": %d, \"ident\": \"%s\", \"version\": \"%s\", "
                    "\"payload_size\": %u, \"content\": \"%s\", \"children\": [",
                    pad.c_str(), (unsigned long long)n.offset, n.depth, hex32(n.ident).c_str(),
                    hex32(n.version).c_str(), n.payload_size, n.nested ? "nested" : "data");
        if (!n.children.empty()) {
            std::printf("\n");
            print_json_nodes(n.children, indent + 2);
            std::printf("%s", pad.c_str());
        }
        std::printf("]}%s\n", i + 1 < nodes.size() ? "," : "");
    }
}

void print_json(const char* path, const std::vector<uint8_t>& bytes, const ChunkTree& tree) {
    std::printf("{\n");
    std::printf("  \"file\": %s,\n", JsonWriter::quote(path).c_str());
    std::printf("  \"size\": %zu,\n", bytes.size());
    std::printf("  \"signature\": {\"expected\": %s, \"ok\": %s},\n", JsonWriter::quote(kSignature).c_str(),
                tree.signature_ok ? "true" : "false");
    // Validity rests only on the problem text. A wrong signature also sets problem, so "valid" is
    // false in that case too.
    std::printf("  \"valid\": %s,\n", tree.problem.empty() ? "true" : "false");
    if (tree.problem.empty())
        std::printf("  \"error\": null,\n");
    else
        std::printf("  \"error\": {\"problem\": %s, \"offset\": %llu},\n", JsonWriter::quote(tree.problem).c_str(),
                    (unsigned long long)tree.problem_offset);
    std::printf("  \"count\": %llu,\n", (unsigned long long)tree.count);
    std::printf("  \"chunks\": [");
    // With no chunks this prints "[]" on one line.
    if (!tree.chunks.empty()) {
        std::printf("\n");
        print_json_nodes(tree.chunks, 4);
        std::printf("  ");
    }
    std::printf("]\n}\n");
}

void print_text(const char* path, const std::vector<uint8_t>& bytes, const ChunkTree& tree) {
    std::printf("file: %s (%zu bytes)\n", path, bytes.size());
    std::printf("signature: \"%s\" %s\n", kSignature, tree.signature_ok ? "ok" : "wrong");
    // After a signature failure no chunks were read, so the table is skipped; the caller still
    // reports the problem on stderr.
    if (!tree.signature_ok) return;
    std::printf("chunks: %zu at the top level, %llu in all\n\n", tree.chunks.size(),
                (unsigned long long)tree.count);
    std::printf("%12s  %5s  %10s  %-10s  %s\n", "offset", "depth", "payload", "version", "ident");
    print_text_nodes(tree.chunks);
}

}  // namespace

int run_chunks_command(int argc, char** argv) {
    const char* path = nullptr;
    bool json = false;
    for (ArgReader args(argc, argv); args.next();) {
        // The word is taken before the flag checks so that it can be quoted in the unknown-option
        // error. Errors return immediately, so --help only takes effect if it comes before any bad
        // argument.
        const char* arg = args.word();
        if (args.flag("--help") || args.flag("-h")) {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (args.flag("--json")) {
            json = true;
        } else if (args.is_option()) {
            return usage_error("chunks", std::string("unknown option \"") + arg + "\"");
        } else if (path) {
            return usage_error("chunks", "more than one FILE given");
        } else {
            path = arg;
        }
    }
    if (!path) {
        return usage_error("chunks", "no FILE given");
    }

    std::vector<uint8_t> bytes;
    std::string error;
    // A read failure exits with 1, the same code as a damaged document.
    if (!read_whole_file(path, bytes, error)) {
        std::fprintf(stderr, "velkaram chunks: %s: cannot read the file: %s\n", path, error.c_str());
        return 1;
    }
    ChunkTree tree = scan_chunk_tree(bytes, kSignature, kSignatureLength);
    if (json)
        print_json(path, bytes, tree);
    else
        print_text(path, bytes, tree);
    // Flushing here makes the printed chunks precede the stderr report when both streams go to the
    // same terminal or file.
    std::fflush(stdout);
    // A non-empty problem means the document is damaged; the exit code is 1 even though the tree
    // printed above is partial but valid.
    if (!tree.problem.empty()) {
        std::fprintf(stderr, "velkaram chunks: %s: %s at byte offset %llu\n", path, tree.problem.c_str(),
                     (unsigned long long)tree.problem_offset);
        return 1;
    }
    return 0;
}

}  // namespace velkaram
