#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vexcode {

// The writer side of the archive format, for the tool and the tests. The same inputs
// always give the same bytes.
struct ArchiveInput {
    std::string name;  // the entry name as stored (at most 255 characters)
    std::vector<uint8_t> bytes;
};

struct ArchiveOptions {
    uint32_t version = 2;  // 0, 1 or 2; every version gets checksums, only 2 checks them
    bool compress = true;  // every packet a zlib stream (else stored as is)
    bool scramble = false; // every packet scrambled (after compression)
    int level = 9;         // compression level
};

// Builds a whole archive: the 48-byte header, the entries' packets in input order,
// then the directory packet. False with a message when a name is empty, too long or
// used twice (names match without regard to letter case and kind of slash), or the
// archive would not fit the format's 32-bit offsets.
bool build_archive(const std::vector<ArchiveInput>& inputs, const ArchiveOptions& options, std::vector<uint8_t>& out,
                   std::string& error);

}  // namespace vexcode
