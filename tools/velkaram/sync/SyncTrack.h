#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace velkaram {

// A key of a sync track as the tracker's editor and its files hold it: a whole row, a
// float32 value and the kind of the segment that starts at it.
struct SyncKey {
    enum Type : uint8_t { kStep = 0, kLinear = 1, kSmooth = 2, kRamp = 3 };
    static constexpr uint8_t kLastType = kRamp;

    int32_t row = 0;
    float value = 0.0f;
    uint8_t type = kStep;

    bool operator==(const SyncKey&) const = default;
};

// The name of a key type as `tracks show` and the status lines write it.
const char* sync_key_type_name(uint8_t type);

// A track's keys, kept sorted by row with at most one key per row.
class SyncTrack {
public:
    const std::vector<SyncKey>& keys() const { return keys_; }
    bool empty() const { return keys_.empty(); }
    // Inserts the key or replaces the one at its row, as SET_KEY does.
    void set_key(const SyncKey& key);
    // Removes the key at `row`; false when there is none (the editor asked to delete
    // a key it never sent).
    bool delete_key(int32_t row);
    void clear() { keys_.clear(); }
    // Takes keys from a file: sorted, the last of several at one row kept.
    void assign(std::vector<SyncKey> keys);

    // The value at a fractional row, bit for bit the tracker library's evaluation.
    double value(double row) const;

private:
    std::vector<SyncKey> keys_;
};

// The library's evaluation of sorted keys at `row`: 0 without keys, the first value
// before the first key, the last from the last key on, otherwise the segment of the
// key at or before floor(row), whose difference of values is taken in float32.
double sync_value(const std::vector<SyncKey>& keys, double row);

// The editor's naming rules for a track name: not empty, no NUL and below 200 bytes
// (editors copy names into fixed buffers of 256). False with the reason.
bool check_track_name(const std::string& name, std::string& why);

// A name as a status line or message shows it: printable ASCII as it is, anything else
// as \xNN.
std::string printable_track_name(const std::string& name);

}  // namespace velkaram
