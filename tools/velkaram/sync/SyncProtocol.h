#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "velkaram/SyncTrack.h"

namespace velkaram {

// The tracker's wire format, from the demo's side: the demo greets, the editor answers
// its greeting, then commands flow as one byte and a big-endian payload each.
namespace sync_wire {
inline constexpr char kClientGreeting[] = "hello, synctracker!";  // 19 bytes, no NUL sent
inline constexpr char kServerGreeting[] = "hello, demo!";         // 12 bytes
inline constexpr uint8_t kSetKey = 0, kDeleteKey = 1, kGetTrack = 2, kSetRow = 3, kPause = 4, kSaveTracks = 5;
inline constexpr uint16_t kDefaultPort = 1338;
}  // namespace sync_wire

// What the editor said.
struct SyncMessage {
    enum class Kind { SetKey, DeleteKey, SetRow, Pause, SaveTracks };
    Kind kind = Kind::SetRow;
    uint32_t track = 0;  // SetKey, DeleteKey
    SyncKey key;         // SetKey; DeleteKey: its row
    int32_t row = 0;     // SetRow
    bool pause = false;  // Pause
};

// Reads the editor's bytes as they come, in pieces of any size: first its greeting,
// then whole commands. Knows nothing of sockets, so that any byte sequence can be fed
// to it (the fuzz target does).
class SyncMessageReader {
public:
    enum class Result { NeedMore, Message, Error };

    // `track_count`: how many tracks the demo has asked for on this connection; a key
    // for any other index is an error.
    void set_track_count(uint32_t n) { track_count_ = n; }
    void feed(const uint8_t* data, size_t size);

    // The next message, or NeedMore until its bytes are all there, or Error with one
    // line in `why` (the connection is then of no further use): a wrong greeting, an
    // unknown command, a key type above 3, a track index never asked for.
    Result next(SyncMessage& message, std::string& why);
    bool greeted() const { return greeted_; }
    // Bytes held for a message not yet whole.
    size_t pending() const { return buffer_.size() - start_; }

private:
    std::vector<uint8_t> buffer_;
    size_t start_ = 0;
    bool greeted_ = false;
    uint32_t track_count_ = 0;
};

// The demo's messages: its greeting, GET_TRACK and SET_ROW. The editor is never sent
// anything else (one editor does not read what it does not know and loses its place).
std::vector<uint8_t> sync_greeting();
// False with the reason for a name the editors cannot take (check_track_name).
bool sync_get_track(const std::string& name, std::vector<uint8_t>& out, std::string& why);
std::vector<uint8_t> sync_set_row(int32_t row);

// The editor's side, for tests and the fuzz corpus.
std::vector<uint8_t> sync_set_key(uint32_t track, const SyncKey& key);
std::vector<uint8_t> sync_delete_key(uint32_t track, int32_t row);
std::vector<uint8_t> sync_editor_set_row(int32_t row);
std::vector<uint8_t> sync_pause(bool pause);
std::vector<uint8_t> sync_save_tracks();

}  // namespace velkaram
