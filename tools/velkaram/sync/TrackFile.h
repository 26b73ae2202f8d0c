#pragma once

#include <string>
#include <vector>

#include "velkaram/SyncTrack.h"

namespace velkaram {

// The tracker's binary .track file of one track: int32 key count, then per key int32
// row, float32 value, uint8 type, little-endian (the byte order of every machine the
// tracker's files are made on), no header: 4 + 9 x count bytes.
//
// The file of track NAME for a device base BASE is BASE "_" enc(NAME) ".track", where
// enc keeps ASCII letters, digits, '.', '_' and '/' and writes every other byte as '-'
// and two upper-case hex digits (':' -> "-3A").
std::string encode_track_name(const std::string& name);
std::string track_file_name(const std::string& base, const std::string& name);

std::vector<uint8_t> track_file_bytes(const std::vector<SyncKey>& keys);
// Reads a file's bytes. Unlike the tracker's own reader, which takes whatever is
// there, a size other than 4 + 9 x count, a negative count, a key type above 3 or rows
// out of order are refused with the reason.
bool parse_track_file(const std::vector<uint8_t>& bytes, std::vector<SyncKey>& keys, std::string& why);

// Through the one output helper: a temporary file beside PATH, renamed over it.
bool write_track_file(const std::string& path, const std::vector<SyncKey>& keys, std::string& why);
bool read_track_file(const std::string& path, std::vector<SyncKey>& keys, std::string& why);

}  // namespace velkaram
