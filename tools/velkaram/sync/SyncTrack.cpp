#include "velkaram/SyncTrack.h"

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cmath>
#include <cstdio>

namespace velkaram {

namespace {

constexpr size_t kNameLimit = 200;

// The index of the key at `row`, else of the last key before it; -1 before the first.
ptrdiff_t key_at_or_before(const std::vector<SyncKey>& keys, int32_t row) {
    auto after = std::upper_bound(keys.begin(), keys.end(), row, [](int32_t r, const SyncKey& k) { return r < k.row; });
    return ptrdiff_t(after - keys.begin()) - 1;
}

// floor(row) as the library's int, held inside int's range (the library's own cast
// would be undefined there).
int32_t whole_row(double row) {
    if (!(row == row)) return INT32_MIN;
    const double f = std::floor(row);
    if (f <= double(INT32_MIN)) return INT32_MIN;
    if (f >= double(INT32_MAX)) return INT32_MAX;
    return int32_t(f);
}

// The fractional position in the segment k0..k1, as the library computes it.
double position(const SyncKey& k0, const SyncKey& k1, double row) {
    return (row - k0.row) / double(int64_t(k1.row) - k0.row);
}

}  // namespace

const char* sync_key_type_name(uint8_t type) {
    switch (type) {
    case SyncKey::kStep: return "step";
    case SyncKey::kLinear: return "linear";
    case SyncKey::kSmooth: return "smooth";
    case SyncKey::kRamp: return "ramp";
    default: return "unknown";
    }
}

void SyncTrack::set_key(const SyncKey& key) {
    auto at = std::lower_bound(keys_.begin(), keys_.end(), key.row, [](const SyncKey& k, int32_t r) { return k.row < r; });
    if (at != keys_.end() && at->row == key.row)
        *at = key;
    else
        keys_.insert(at, key);
}

bool SyncTrack::delete_key(int32_t row) {
    auto at = std::lower_bound(keys_.begin(), keys_.end(), row, [](const SyncKey& k, int32_t r) { return k.row < r; });
    if (at == keys_.end() || at->row != row) return false;
    keys_.erase(at);
    return true;
}

void SyncTrack::assign(std::vector<SyncKey> keys) {
    keys_.clear();
    for (const SyncKey& k : keys) set_key(k);
}

double SyncTrack::value(double row) const { return sync_value(keys_, row); }

double sync_value(const std::vector<SyncKey>& keys, double row) {
    if (keys.empty()) return 0.0;
    const ptrdiff_t idx = key_at_or_before(keys, whole_row(row));
    if (idx < 0) return keys.front().value;
    if (idx > ptrdiff_t(keys.size()) - 2) return keys.back().value;
    const SyncKey& k0 = keys[size_t(idx)];
    const SyncKey& k1 = keys[size_t(idx) + 1];
    // The difference of two floats is a float, as in the library's C.
    const float d = k1.value - k0.value;
    double t = position(k0, k1, row);
    switch (k0.type) {
    case SyncKey::kStep: return k0.value;
    case SyncKey::kLinear: return k0.value + d * t;
    case SyncKey::kSmooth:
        t = t * t * (3 - 2 * t);
        return k0.value + d * t;
    case SyncKey::kRamp:
        t = std::pow(t, 2.0);
        return k0.value + d * t;
    default: return k0.value;  // never stored: types above 3 are refused where keys come in
    }
}

bool check_track_name(const std::string& name, std::string& why) {
    if (name.empty()) {
        why = "a track name cannot be empty";
        return false;
    }
    if (name.find('\0') != std::string::npos) {
        why = "a track name cannot hold a NUL byte";
        return false;
    }
    if (name.size() >= kNameLimit) {
        why = "the track name \"" + printable_track_name(name.substr(0, 40)) + "...\" is " +
              std::to_string(name.size()) + " bytes long; names stay below " + std::to_string(kNameLimit);
        return false;
    }
    return true;
}

std::string printable_track_name(const std::string& name) {
    std::string out;
    for (unsigned char c : name) {
        if (c >= 0x20 && c < 0x7F && c != '\\') {
            out += char(c);
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        }
    }
    return out;
}

}  // namespace velkaram
