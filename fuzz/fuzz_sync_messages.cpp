// What a sync tracker's editor sends a preview: the editor's greeting, then commands,
// arriving in pieces of any size. The first byte is how many tracks the demo asked for,
// the second the size of the pieces the rest arrives in. The reader must take the same
// messages whatever the pieces, never read past what it was fed, and stop at the first
// error; every message it hands out must be one a well-behaved editor could send.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <string>
#include <vector>

#include "velkaram/SyncProtocol.h"
#include "velkaram/SyncTrack.h"
#include "velkaram/TrackFile.h"

namespace {

struct Outcome {
    std::vector<velkaram::SyncMessage> messages;
    bool error = false;
};

Outcome read_all(const uint8_t* data, size_t size, uint32_t tracks, size_t piece) {
    velkaram::SyncMessageReader reader;
    reader.set_track_count(tracks);
    Outcome o;
    for (size_t at = 0; at < size && !o.error; at += piece) {
        reader.feed(data + at, std::min(piece, size - at));
        for (;;) {
            velkaram::SyncMessage m;
            std::string why;
            const auto r = reader.next(m, why);
            if (r == velkaram::SyncMessageReader::Result::NeedMore) break;
            if (r == velkaram::SyncMessageReader::Result::Error) {
                if (why.empty()) std::abort();
                o.error = true;
                break;
            }
            o.messages.push_back(m);
        }
    }
    return o;
}

bool same(const velkaram::SyncMessage& a, const velkaram::SyncMessage& b) {
    return a.kind == b.kind && a.track == b.track && a.key.row == b.key.row && a.key.type == b.key.type &&
           std::memcmp(&a.key.value, &b.key.value, 4) == 0 && a.row == b.row && a.pause == b.pause;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const uint32_t tracks = data[0];
    const size_t piece = size_t(data[1] % 16) + 1;
    data += 2;
    size -= 2;
    const Outcome whole = read_all(data, size, tracks, size ? size : 1);
    const Outcome pieces = read_all(data, size, tracks, piece);
    if (whole.error != pieces.error || whole.messages.size() != pieces.messages.size()) std::abort();
    velkaram::SyncTrack track;
    for (size_t i = 0; i < whole.messages.size(); ++i) {
        const velkaram::SyncMessage& m = whole.messages[i];
        if (!same(m, pieces.messages[i])) std::abort();
        if (m.kind == velkaram::SyncMessage::Kind::SetKey || m.kind == velkaram::SyncMessage::Kind::DeleteKey) {
            if (m.track >= tracks || m.key.type > velkaram::SyncKey::kLastType) std::abort();
            if (m.kind == velkaram::SyncMessage::Kind::SetKey)
                track.set_key(m.key);
            else
                track.delete_key(m.key.row);
            (void)track.value(double(m.key.row) + 0.5);
        }
    }
    // Keys kept by the editor's commands write and read back as a .track file.
    std::vector<velkaram::SyncKey> again;
    std::string why;
    if (!velkaram::parse_track_file(velkaram::track_file_bytes(track.keys()), again, why) ||
        again.size() != track.keys().size())
        std::abort();
    for (size_t i = 0; i < again.size(); ++i) {
        const velkaram::SyncKey& a = again[i];
        const velkaram::SyncKey& b = track.keys()[i];
        // By their bits: a value may be a NaN.
        if (a.row != b.row || a.type != b.type || std::memcmp(&a.value, &b.value, 4) != 0) std::abort();
    }
    // And the bytes themselves as a .track file: whatever is accepted is in order.
    if (velkaram::parse_track_file(std::vector<uint8_t>(data, data + size), again, why))
        for (size_t i = 1; i < again.size(); ++i)
            if (again[i].row <= again[i - 1].row) std::abort();
    return 0;
}
