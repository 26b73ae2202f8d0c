/*
 * Turns the sync tracker's byte stream into messages, and builds the bytes of each command.
 * SyncMessageReader buffers whatever feed hands it. Its next first matches the editor's greeting,
 * then cuts one command at a time off the front by that command's fixed size, so a caller feeds a
 * piece and calls next until it stops returning Message. The sync_* builders write the same
 * big-endian layout the reader parses, so their output can be fed straight back into a reader.
 */
#include "velkaram/SyncProtocol.h"

#include <cstddef>
#include <cstdio>
#include <cstring>

namespace velkaram {

namespace {

// Most significant byte first, as every payload field is sent: 0x01020304 goes out as 01 02 03 04.
void put32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 3; i >= 0; --i) out.push_back(uint8_t(v >> (8 * i)));
}

uint32_t get32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]); }

std::string hex_byte(uint8_t b) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%02x", b);
    return text;
}

}  // namespace

void SyncMessageReader::feed(const uint8_t* data, size_t size) {
    // What was read is dropped before the buffer grows, so it never holds more than one
    // message and the piece just fed.
    if (start_ > 0) {
        buffer_.erase(buffer_.begin(), buffer_.begin() + ptrdiff_t(start_));
        start_ = 0;
    }
    buffer_.insert(buffer_.end(), data, data + size);
}

SyncMessageReader::Result SyncMessageReader::next(SyncMessage& m, std::string& why) {
    const uint8_t* p = buffer_.data() + start_;
    const size_t have = buffer_.size() - start_;
    if (!greeted_) {
        // sizeof counts the array's NUL, so want is the 12 bytes the editor actually sends.
        const size_t want = sizeof sync_wire::kServerGreeting - 1;
        const size_t n = have < want ? have : want;
        // Only the bytes already here are compared, so a wrong first byte is an error at once
        // rather than after all 12 arrive; an empty buffer compares nothing and asks for more.
        if (std::memcmp(p, sync_wire::kServerGreeting, n) != 0) {
            why = "the editor did not answer with \"hello, demo!\"";
            return Result::Error;
        }
        if (have < want) return Result::NeedMore;
        start_ += want;
        greeted_ = true;
        // The greeting and the first command can come in one piece; this call parses that command
        // now and recurses at most once, since greeted_ is set.
        return next(m, why);
    }
    if (have == 0) return Result::NeedMore;
    const uint8_t command = p[0];
    size_t size;
    switch (command) {
    // Sizes count the command byte: SET_KEY is 1 + track 4 + row 4 + value 4 + type 1 = 14,
    // DELETE_KEY 1 + 4 + 4 = 9, SET_ROW 1 + 4, PAUSE 1 + 1.
    case sync_wire::kSetKey: size = 14; break;
    case sync_wire::kDeleteKey: size = 9; break;
    case sync_wire::kSetRow: size = 5; break;
    case sync_wire::kPause: size = 2; break;
    case sync_wire::kSaveTracks: size = 1; break;
    default:
        // Without a known size nothing after this byte can be framed, so it is refused as soon as
        // it arrives.
        why = "the editor sent the unknown command " + hex_byte(command);
        return Result::Error;
    }
    // start_ moves only past a whole message, so NeedMore and Error leave the bytes in the buffer.
    if (have < size) return Result::NeedMore;
    // Reset so no field of an earlier message survives; a DELETE_KEY keeps the default value and
    // type.
    m = SyncMessage();
    if (command == sync_wire::kSetKey || command == sync_wire::kDeleteKey) {
        m.kind = command == sync_wire::kSetKey ? SyncMessage::Kind::SetKey : SyncMessage::Kind::DeleteKey;
        m.track = get32(p + 1);
        m.key.row = int32_t(get32(p + 5));
        const char* what = command == sync_wire::kSetKey ? "SET_KEY" : "DELETE_KEY";
        // Until set_track_count is called track_count_ is 0, and every key is refused.
        if (m.track >= track_count_) {
            why = std::string("the editor sent ") + what + " for track " + std::to_string(m.track) + ", which was never asked for (" +
                  std::to_string(track_count_) + " asked)";
            return Result::Error;
        }
        if (command == sync_wire::kSetKey) {
            const uint32_t bits = get32(p + 9);
            // The four bytes are the float's bit pattern, copied, not converted.
            std::memcpy(&m.key.value, &bits, 4);
            m.key.type = p[13];
            if (m.key.type > SyncKey::kLastType) {
                why = "the editor sent a key of the unknown type " + std::to_string(m.key.type) + " (row " +
                      std::to_string(m.key.row) + "; known: 0 step, 1 linear, 2 smooth, 3 ramp)";
                return Result::Error;
            }
        }
    } else if (command == sync_wire::kSetRow) {
        m.kind = SyncMessage::Kind::SetRow;
        m.row = int32_t(get32(p + 1));
    } else if (command == sync_wire::kPause) {
        m.kind = SyncMessage::Kind::Pause;
        m.pause = p[1] != 0;  // as the library reads it
    } else {
        m.kind = SyncMessage::Kind::SaveTracks;
    }
    start_ += size;
    return Result::Message;
}

std::vector<uint8_t> sync_greeting() {
    return std::vector<uint8_t>(sync_wire::kClientGreeting, sync_wire::kClientGreeting + sizeof sync_wire::kClientGreeting - 1);
}

bool sync_get_track(const std::string& name, std::vector<uint8_t>& out, std::string& why) {
    // out is touched only once the name passes, so on false it keeps what it held.
    if (!check_track_name(name, why)) return false;
    out.clear();
    out.push_back(sync_wire::kGetTrack);
    // A four-byte length, then the name without a terminator: "ab" gives 02, 00 00 00 02 and the
    // two name bytes.
    put32(out, uint32_t(name.size()));
    out.insert(out.end(), name.begin(), name.end());
    return true;
}

std::vector<uint8_t> sync_set_row(int32_t row) {
    std::vector<uint8_t> out{sync_wire::kSetRow};
    // A negative row goes out as its two's-complement bits: -1 is FF FF FF FF.
    put32(out, uint32_t(row));
    return out;
}

std::vector<uint8_t> sync_set_key(uint32_t track, const SyncKey& key) {
    std::vector<uint8_t> out{sync_wire::kSetKey};
    put32(out, track);
    put32(out, uint32_t(key.row));
    uint32_t bits;
    std::memcpy(&bits, &key.value, 4);
    put32(out, bits);
    out.push_back(key.type);
    return out;
}

std::vector<uint8_t> sync_delete_key(uint32_t track, int32_t row) {
    std::vector<uint8_t> out{sync_wire::kDeleteKey};
    put32(out, track);
    put32(out, uint32_t(row));
    return out;
}

std::vector<uint8_t> sync_editor_set_row(int32_t row) { return sync_set_row(row); }
std::vector<uint8_t> sync_pause(bool pause) { return {sync_wire::kPause, uint8_t(pause ? 1 : 0)}; }
std::vector<uint8_t> sync_save_tracks() { return {sync_wire::kSaveTracks}; }

}  // namespace velkaram
