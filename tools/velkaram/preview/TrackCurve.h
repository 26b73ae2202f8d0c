#pragma once

#include <array>
#include <memory>

#include "velkaram/SyncTrack.h"
#include "velkaram/TrackBake.h"

class ParameterC;

namespace velkaram {

// Makes a parameter of the playing document follow sync tracks (one per channel, null
// for a channel without one): it then answers from a controller that holds its own keys
// (for a static parameter, one key of its value), evaluated by the model as ever, with
// each channel whose track has keys replaced by the track's value at the row of the
// time asked, as a float. The parameter's own reading, its range's clamp included,
// stays as it is. The tracks are shared: keys set on them later show on the next read.
void install_track_curve(ParameterC* p, const std::array<std::shared_ptr<const SyncTrack>, 4>& tracks,
                         const RowClock& clock);

}  // namespace velkaram
