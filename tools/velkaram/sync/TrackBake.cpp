#include "velkaram/TrackBake.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

namespace velkaram {

namespace {

// More keys than this is no demo's track but a broken file.
constexpr int64_t kMaxRows = 4'000'000;

bool same_bits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// What a channel does in the row from r to r + 1.
enum class Span { Constant, Jump, Linear, Curve };

Span span_of(const std::vector<SyncKey>& keys, int32_t r) {
    if (keys.empty() || r < keys.front().row || r >= keys.back().row) return Span::Constant;
    const size_t i = size_t(std::upper_bound(keys.begin(), keys.end(), r,
                                             [](int32_t row, const SyncKey& k) { return row < k.row; }) -
                            keys.begin()) - 1;
    const SyncKey& k0 = keys[i];
    const SyncKey& k1 = keys[i + 1];
    if (k0.type == SyncKey::kStep) return r + 1 == k1.row && !same_bits(k0.value, k1.value) ? Span::Jump : Span::Constant;
    if (k0.type == SyncKey::kLinear) return Span::Linear;
    return Span::Curve;
}

}  // namespace

int64_t RowClock::time_of_row(double row) const { return int64_t(std::llround(row * ticks_per_row)) - offset; }

bool bake_tracks(const std::vector<const std::vector<SyncKey>*>& tracks, int channels, const RowClock& clock,
                 const std::function<void(int64_t, float*)>& own, std::vector<BakedKey>& keys, std::string& why) {
    keys.clear();
    const std::vector<SyncKey>* track[4] = {};
    int64_t first = INT64_MAX, last = INT64_MIN;
    for (int c = 0; c < channels && c < 4 && size_t(c) < tracks.size(); ++c) {
        if (!tracks[size_t(c)] || tracks[size_t(c)]->empty()) continue;
        track[c] = tracks[size_t(c)];
        first = std::min<int64_t>(first, track[c]->front().row);
        last = std::max<int64_t>(last, track[c]->back().row);
    }
    if (first > last) return true;  // no channel has keys: the parameter keeps its own animation
    if (last - first > kMaxRows) {
        why = "the keys span " + std::to_string(last - first) + " rows (rows " + std::to_string(first) + " to " +
              std::to_string(last) + "); more than " + std::to_string(kMaxRows) + " is not baked";
        return false;
    }
    for (int64_t r : {first, last}) {
        const int64_t t = clock.time_of_row(double(r));
        if (t < INT32_MIN || t > INT32_MAX - 1) {
            why = "row " + std::to_string(r) + " lies outside the document's clock (tick " + std::to_string(t) + ")";
            return false;
        }
    }

    auto values_at = [&](int64_t time, float* out) {
        float mine[4] = {};
        own(time, mine);
        const double row = clock.row_of_time(time);
        for (int c = 0; c < channels; ++c) out[c] = track[c] ? float(sync_value(*track[c], row)) : mine[c];
    };

    // A row where a channel has a key of its own is where the curve may change its
    // nature: its tangent is taken from the side it leads into, not across it.
    auto boundary = [&](int64_t r) {
        for (int c = 0; c < channels; ++c)
            if (track[c] && std::binary_search(track[c]->begin(), track[c]->end(), SyncKey{int32_t(r), 0.0f, 0},
                                               [](const SyncKey& a, const SyncKey& b) { return a.row < b.row; }))
                return true;
        return false;
    };

    // One key per row; the hold keys that repeat the one before are left out.
    bool last_linear = false;
    for (int64_t r = first; r <= last; ++r) {
        BakedKey k;
        k.time = clock.time_of_row(double(r));
        values_at(k.time, k.value);
        bool jump = false, moves = false, curved = false;
        if (r < last) {
            for (int c = 0; c < channels; ++c) {
                if (!track[c]) continue;
                switch (span_of(*track[c], int32_t(r))) {
                case Span::Constant: break;
                case Span::Jump: jump = true; break;
                case Span::Linear: moves = true; break;
                case Span::Curve: moves = curved = true; break;
                }
            }
        }
        if (!moves) {
            k.kind = BakedKey::Kind::Hold;
        } else if (!curved) {
            k.kind = BakedKey::Kind::Linear;
        } else if (boundary(r) && !boundary(r + 1)) {
            // A linear key keeps the straight row before it straight; both kinds take
            // their tangent into the curve from the curve's side alone.
            k.kind = last_linear ? BakedKey::Kind::Linear : BakedKey::Kind::Corner;
        } else {
            k.kind = BakedKey::Kind::Smooth;
        }
        last_linear = k.kind == BakedKey::Kind::Linear && !curved;
        if (k.kind == BakedKey::Kind::Hold && !keys.empty() && keys.back().kind == BakedKey::Kind::Hold) {
            bool same = true;
            for (int c = 0; c < channels; ++c) same = same && same_bits(keys.back().value[c], k.value[c]);
            if (same) continue;
        }
        keys.push_back(k);
        if (jump && moves) {
            // The step's channel jumps in the row's last tick; the others go on.
            BakedKey before;
            before.time = clock.time_of_row(double(r + 1)) - 1;
            if (before.time > k.time) {
                values_at(before.time, before.value);
                before.kind = curved ? BakedKey::Kind::Corner : BakedKey::Kind::Linear;
                keys.push_back(before);
            }
        }
    }

    return true;
}

}  // namespace velkaram
