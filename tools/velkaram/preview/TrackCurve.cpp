/*
 * Gives a parameter a controller that evaluates its own copy of the parameter's keys, or one held
 * key of its present value. It then overwrites each of the first four channels whose shared sync
 * track has keys with that track's value at the row the clock gives for the time asked.
 * install_track_curve builds this controller from the parameter's present one before handing it
 * over, then marks the parameter animated.
 */
#include "velkaram/TrackCurve.h"
#include "velkaram/TrackBaking.h"

#include "model/AnimCurveC.h"
#include "model/ColorParamC.h"
#include "model/FloatParamC.h"
#include "model/IntParamC.h"
#include "model/ParameterC.h"
#include "model/ValueKeyC.h"
#include "model/Vector2ParamC.h"

namespace velkaram {

namespace {

// The controller install_track_curve gives a parameter.
class TrackCurve : public AnimCurveC {
public:
    TrackCurve(ParameterC* p, const std::array<std::shared_ptr<const SyncTrack>, 4>& tracks, const RowClock& clock)
        : AnimCurveC(p->get_controller()->get_type()), tracks_(tracks), clock_(clock) {
        AnimCurveC* own = p->get_controller();
        // A parameter that is animated and has keys keeps its curve. Otherwise one held key at
        // time 0 carries the values parameter_values reads at time 0, so channels without a track
        // read as before.
        if (p->is_animated() && own->key_count() > 0) {
            copy(own);
        } else {
            float v[ValueKeyC::kMaxChannels] = {};
            parameter_values(p, 0, v);
            auto* key = new ValueKeyC(get_channel_count());
            key->set_time(0);
            key->set_flags(AnimKeyC::kHold);
            key->set_value(v);
            append_key(key);
        }
    }

    // The model's own evaluation runs first, so a channel whose track is null or empty keeps the
    // curve's value.
    void evaluate_raw(int32_t time, float* out) override {
        AnimCurveC::evaluate_raw(time, out);
        const double row = clock_.row_of_time(time);
        // At most four channels can take tracks, even when the curve has more channels.
        for (int c = 0; c < get_channel_count() && c < 4; ++c)
            if (tracks_[size_t(c)] && !tracks_[size_t(c)]->empty()) out[c] = float(tracks_[size_t(c)]->value(row));
    }

private:
    std::array<std::shared_ptr<const SyncTrack>, 4> tracks_;
    RowClock clock_;
};

}  // namespace

void install_track_curve(ParameterC* p, const std::array<std::shared_ptr<const SyncTrack>, 4>& tracks,
                         const RowClock& clock) {
    // Made before the parameter lets go of its own controller, whose keys it copies.
    auto* curve = new TrackCurve(p, tracks, clock);
    p->set_controller(curve);
    p->add_flags(ParameterC::kAnimated);
}

}  // namespace velkaram
