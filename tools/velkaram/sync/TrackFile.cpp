/*
 * Writes, reads and names the tracker's .track files. track_file_bytes lays keys out as a count
 * followed by 9-byte records in little-endian order. parse_track_file checks that same layout back
 * and refuses anything else, and the read and write functions wrap those two around the file
 * system. encode_track_name turns a track name into the part of a file name that track_file_name
 * builds.
 */
#include "velkaram/TrackFile.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "support/OutputFile.h"

namespace velkaram {

namespace {

// Least significant byte first, unlike the network messages: 0x01020304 is stored as 04 03 02 01.
void put32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}

// Four million keys.
constexpr uintmax_t kLargestFile = 4 + 9 * uintmax_t(4'000'000);

uint32_t get32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

bool kept(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '/';
}

}  // namespace

std::string encode_track_name(const std::string& name) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : name) {
        if (kept(c)) {
            out += char(c);
        } else {
            // '-' is not kept itself, so every '-' in the result starts a two-digit escape: "a-b"
            // becomes "a-2Db".
            out += '-';
            out += digits[c >> 4];
            out += digits[c & 15];
        }
    }
    return out;
}

std::string track_file_name(const std::string& base, const std::string& name) {
    // The base is encoded too: base "sync" and name "a b" give "sync_a-20b.track".
    return encode_track_name(base) + "_" + encode_track_name(name) + ".track";
}

std::vector<uint8_t> track_file_bytes(const std::vector<SyncKey>& keys) {
    std::vector<uint8_t> out;
    out.reserve(4 + 9 * keys.size());
    // Count and rows are stored as their 32-bit patterns; the reader takes the count's top bit as
    // a sign.
    put32(out, uint32_t(keys.size()));
    for (const SyncKey& k : keys) {
        put32(out, uint32_t(k.row));
        uint32_t bits;
        std::memcpy(&bits, &k.value, 4);
        put32(out, bits);
        out.push_back(k.type);
    }
    return out;
}

bool parse_track_file(const std::vector<uint8_t>& bytes, std::vector<SyncKey>& keys, std::string& why) {
    keys.clear();
    if (bytes.size() < 4) {
        why = "shorter than the 4 bytes of its key count";
        return false;
    }
    // A count with its top bit set reads as negative here and is refused.
    const int32_t count = int32_t(get32(bytes.data()));
    if (count < 0) {
        why = "a negative key count (" + std::to_string(count) + ")";
        return false;
    }
    // Worked in 64 bits so that 9 x count cannot wrap: a count of 2 needs exactly 22 bytes, and
    // one byte more or less fails.
    if (bytes.size() != 4 + 9 * uint64_t(count)) {
        why = std::to_string(bytes.size()) + " bytes where " + std::to_string(count) + " keys take " +
              std::to_string(4 + 9 * uint64_t(count));
        return false;
    }
    const uint8_t* p = bytes.data() + 4;
    for (int32_t i = 0; i < count; ++i, p += 9) {
        SyncKey k;
        k.row = int32_t(get32(p));
        const uint32_t bits = get32(p + 4);
        std::memcpy(&k.value, &bits, 4);
        k.type = p[8];
        if (k.type > SyncKey::kLastType) {
            why = "key " + std::to_string(i) + " (row " + std::to_string(k.row) + ") has the unknown type " +
                  std::to_string(k.type) + " (known: 0 step, 1 linear, 2 smooth, 3 ramp)";
            return false;
        }
        // Rows must rise strictly, so two keys at one row are refused as well; on any failure keys
        // still holds the ones accepted before it.
        if (!keys.empty() && k.row <= keys.back().row) {
            why = "key " + std::to_string(i) + " (row " + std::to_string(k.row) + ") does not come after row " +
                  std::to_string(keys.back().row);
            return false;
        }
        keys.push_back(k);
    }
    return true;
}

bool write_track_file(const std::string& path, const std::vector<SyncKey>& keys, std::string& why) {
    const std::vector<uint8_t> bytes = track_file_bytes(keys);
    return vexcode::write_output_file(path, bytes.data(), bytes.size(), true, why);
}

bool read_track_file(const std::string& path, std::vector<SyncKey>& keys, std::string& why) {
    // Only a file, and one of a size a track can have: a name may point anywhere
    // (a device never ends).
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) {
        why = std::filesystem::exists(path, ec) ? "not a regular file" : "cannot read the file: No such file";
        return false;
    }
    // file_size with an error code returns uintmax_t(-1) when it fails, so a size that cannot be
    // read is refused here as too large.
    if (std::filesystem::file_size(path, ec) > kLargestFile) {
        why = "larger than any track (" + std::to_string(kLargestFile) + " bytes)";
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        why = "cannot read the file";
        return false;
    }
    // Reads to the end of the file; the size check above bounds how much that is.
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return parse_track_file(bytes, keys, why);
}

}  // namespace velkaram
