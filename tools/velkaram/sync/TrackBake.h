#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "velkaram/SyncTrack.h"

namespace velkaram {

// One key of the model's controller that a bake makes: its time on the parameter's
// clock, the kind of the segment that starts at it (the model's hold, linear and smooth
// keys, the smooth ones with tension, continuity and bias 0, and a corner: a key of
// none of the three, whose tangents come from its smooth neighbours alone) and its
// channels' values.
struct BakedKey {
    enum class Kind { Hold, Linear, Smooth, Corner };
    int64_t time = 0;
    Kind kind = Kind::Hold;
    float value[4] = {};
};

// How rows lie on the parameter's clock: local time = round(row x ticks_per_row) -
// offset (the offset of the effect's clock in the scene).
struct RowClock {
    double ticks_per_row = 128.0;
    int64_t offset = 0;
    int64_t time_of_row(double row) const;
    double row_of_time(int64_t time) const { return double(time + offset) / ticks_per_row; }
};

// The keys that give a parameter of `channels` channels the tracks' values: channel c
// follows tracks[c] where it has keys; a channel without keys keeps `own` (the
// parameter's value at a time), sampled where the others have keys.
//
// At every row from the first key to the last there is a key holding the track's value
// there as a float, so the model gives sync_value exactly at every row. Between rows
// the segments take the model's kind that draws the same curve where one does: a hold
// for steps (exact), a straight blend for linear segments (the same line). Smooth and
// ramp segments are polynomials of the row that no stored key draws exactly (the
// model's tangents are not stored, they follow from the keys): their rows become smooth
// keys, whose tangents from the neighbouring rows give cubics through every row's
// value, and a row where a track has a key takes its tangent from the side it leads
// into (a corner, or a linear key after a straight row). A parameter of one channel
// then stays within half a percent of a segment's change between rows; the channels of
// a colour or a vector share their keys, so where one channel's segment ends inside
// another's curve the row between is a compromise. A step that jumps while another
// channel of the parameter moves takes the last tick before its row for the jump.
//
// False with the reason when the keys would not fit the clock or would be too many.
bool bake_tracks(const std::vector<const std::vector<SyncKey>*>& tracks, int channels, const RowClock& clock,
                 const std::function<void(int64_t time, float* values)>& own, std::vector<BakedKey>& keys,
                 std::string& why);

}  // namespace velkaram
