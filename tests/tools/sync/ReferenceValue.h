#pragma once

#include <cmath>
#include <vector>

#include "velkaram/SyncTrack.h"

namespace sync_test {

// The tracker library's formulas written out once more: the difference of the two
// float values rounded to float before anything else is done with it.
inline double reference(const std::vector<velkaram::SyncKey>& keys, double row) {
    if (keys.empty()) return 0.0;
    const int irow = int(std::floor(row));
    int idx = -1;
    for (size_t i = 0; i < keys.size(); ++i)
        if (keys[i].row <= irow) idx = int(i);
    if (idx < 0) return keys[0].value;
    if (idx > int(keys.size()) - 2) return keys.back().value;
    const velkaram::SyncKey& a = keys[size_t(idx)];
    const velkaram::SyncKey& b = keys[size_t(idx) + 1];
    const volatile float d = b.value - a.value;
    double t = (row - a.row) / double(b.row - a.row);
    switch (a.type) {
    case 0: return a.value;
    case 1: return a.value + double(d) * t;
    case 2: return a.value + double(d) * (t * t * (3 - 2 * t));
    default: return a.value + double(d) * std::pow(t, 2.0);
    }
}

}  // namespace sync_test
