/*
 * Applies a parameter description's track fields and throws DescriptionFailure, with the JSON path
 * of the offending field, for the first one that is wrong. "track" and rows per beat are only
 * checked. The .track files that "track_file" names, one per channel, are read, baked by
 * bake_tracks on a row clock derived from the scene's beat division, and then replace every key of
 * the parameter's curve. Relative file names resolve against the folder that the innermost live
 * TrackFolderScope on the current thread has set.
 */
#include "velkaram/TrackBaking.h"

#include <filesystem>

#include "model/AnimCurveC.h"
#include "model/ColorParamC.h"
#include "model/DemoSceneC.h"
#include "model/FloatParamC.h"
#include "model/IntParamC.h"
#include "model/ParameterC.h"
#include "model/ValueKeyC.h"
#include "model/Vector2ParamC.h"
#include "velkaram/TrackBake.h"
#include "velkaram/TrackFile.h"

namespace velkaram {

namespace {

// Thread-local, so builds on different threads each see their own folder; empty means file names
// are used as given.
thread_local std::string t_folder;

[[noreturn]] void fail(const std::string& path, const std::string& reason) { throw DescriptionFailure{path, reason}; }

// The counts must agree with track_channel_names and parameter_values: 1 for int and float, 2 for
// a vector, 4 for a colour, 0 for any other kind.
int channels_of(ParameterC* p) {
    switch (p->get_type()) {
    case ParameterC::kTypeInt:
    case ParameterC::kTypeFloat: return 1;
    case ParameterC::kTypeVector2: return 2;
    case ParameterC::kTypeColor: return 4;
    default: return 0;
    }
}


}  // namespace

// The parameter's own value at a time, channel by channel, as its kind answers it.
void parameter_values(ParameterC* p, int32_t time, float* out) {
    // OUT must have room for as many floats as the kind has channels; an integer value is
    // converted to float, and other kinds write nothing.
    switch (p->get_type()) {
    case ParameterC::kTypeInt: out[0] = float(static_cast<IntParamC*>(p)->value_at(time)); break;
    case ParameterC::kTypeFloat: out[0] = static_cast<FloatParamC*>(p)->value_at(time); break;
    case ParameterC::kTypeVector2: {
        const Vec2C v = static_cast<Vector2ParamC*>(p)->value_at(time);
        out[0] = v.x;
        out[1] = v.y;
        break;
    }
    case ParameterC::kTypeColor: {
        const RgbaC v = static_cast<ColorParamC*>(p)->value_at(time);
        out[0] = v.r;
        out[1] = v.g;
        out[2] = v.b;
        out[3] = v.a;
        break;
    }
    default: break;
    }
}

std::vector<std::string> track_channel_names(ParameterC* p, const std::string& name) {
    switch (p->get_type()) {
    case ParameterC::kTypeInt:
    case ParameterC::kTypeFloat: return {name};
    case ParameterC::kTypeVector2: return {name + ".x", name + ".y"};
    case ParameterC::kTypeColor: return {name + ".r", name + ".g", name + ".b", name + ".a"};
    default: return {};
    }
}

// The previous folder is saved and restored on destruction, so a nested scope gives back the outer
// scope's folder.
TrackFolderScope::TrackFolderScope(std::string folder) : previous_(t_folder) { t_folder = std::move(folder); }
TrackFolderScope::~TrackFolderScope() { t_folder = previous_; }

void apply_track_fields(ParameterC* p, const TrackFields& f, const TimeFrame& frame) {
    // With none of the three fields present nothing is checked, even for a parameter that has no
    // keys.
    if (!f.track && !f.file && !f.rows_per_beat) return;
    const int channels = channels_of(p);
    AnimCurveC* curve = p->get_controller();
    // The curve's channel count must match the kind's; the error is reported at the first present
    // field in the order track, file, rows per beat.
    if (channels == 0 || !curve || curve->get_channel_count() != channels) {
        const std::string& at = f.track ? f.track_path : f.file ? f.file_path : f.rows_per_beat_path;
        fail(at, "this kind of parameter has no keys a track could give");
    }
    if (f.track) {
        if (!f.track->is_string()) fail(f.track_path, "expected a track name (a string)");
        std::string why;
        // Every channel name is checked, so for a colour named "c" each of "c.r" to "c.a" must
        // pass check_track_name.
        for (const std::string& name : track_channel_names(p, f.track->get<std::string>()))
            if (!check_track_name(name, why)) fail(f.track_path, why);
    }
    int rows_per_beat = kDefaultRowsPerBeat;
    if (f.rows_per_beat) {
        // The range is checked on the 64-bit value before get<int>, so the conversion to int
        // cannot overflow.
        if (!f.rows_per_beat->is_number_integer() || f.rows_per_beat->get<int64_t>() < 1 ||
            f.rows_per_beat->get<int64_t>() > 4096)
            fail(f.rows_per_beat_path, "expected a whole number of rows per beat from 1 to 4096");
        rows_per_beat = f.rows_per_beat->get<int>();
    }
    // Without "track_file" the fields are only validated and the curve is left untouched.
    if (!f.file) return;

    // The file names, one per channel (null: that channel keeps its own animation).
    std::vector<std::string> names(static_cast<size_t>(channels));
    std::vector<std::string> paths(static_cast<size_t>(channels));
    // A single string is accepted only for one channel; otherwise an array of exactly one entry
    // per channel, where null leaves that channel's name empty.
    if (f.file->is_string() && channels == 1) {
        names[0] = f.file->get<std::string>();
        paths[0] = f.file_path;
    } else if (f.file->is_array() && f.file->size() == size_t(channels)) {
        for (size_t c = 0; c < f.file->size(); ++c) {
            // Each element gets its own path for errors, such as "...track_file[2]".
            paths[c] = f.file_path + "[" + std::to_string(c) + "]";
            const auto& v = (*f.file)[c];
            if (v.is_null()) continue;
            if (!v.is_string()) fail(paths[c], "expected a .track file's name or null");
            names[c] = v.get<std::string>();
        }
    } else {
        fail(f.file_path, channels == 1 ? "expected a .track file's name"
                                        : "expected an array of " + std::to_string(channels) +
                                              " .track file names (null for a channel without one)");
    }
    if (!frame.scene) fail(f.file_path, "tracks are baked on the scene's clock, and there is none here");
    if (frame.scene->get_beat_division() < 1) fail(f.file_path, "the scene's beat division is not positive");

    std::vector<std::vector<SyncKey>> keys(static_cast<size_t>(channels));
    // A null pointer marks a channel with no file; the pointers refer into keys, which is never
    // resized afterwards, so they stay valid.
    std::vector<const std::vector<SyncKey>*> tracks(static_cast<size_t>(channels), nullptr);
    for (size_t c = 0; c < size_t(channels); ++c) {
        if (names[c].empty()) continue;
        std::filesystem::path file(names[c]);
        // Absolute names, and every name when no folder is set, are read as written.
        if (file.is_relative() && !t_folder.empty()) file = std::filesystem::path(t_folder) / file;
        std::string why;
        if (!read_track_file(file.string(), keys[c], why)) fail(paths[c], names[c] + ": " + why);
        tracks[c] = &keys[c];
    }
    RowClock clock;
    // For example, a beat division of 4 and 8 rows per beat give 256 * 4 / 8 = 128 ticks per row.
    clock.ticks_per_row = 256.0 * double(frame.scene->get_beat_division()) / double(rows_per_beat);
    clock.offset = frame.offset;
    std::vector<BakedKey> baked;
    std::string why;
    // The callback gives bake_tracks the parameter's current values at any tick, narrowed to
    // int32, before any key is replaced.
    if (!bake_tracks(tracks, channels, clock, [&](int64_t t, float* out) { parameter_values(p, int32_t(t), out); }, baked, why))
        fail(f.file_path, why);
    if (baked.empty()) return;  // no channel has keys: the parameter's own animation stays

    while (curve->key_count() > 0) curve->remove_key(curve->key_count() - 1);
    // Holding both ends keeps the first baked value before the first key and the last after the
    // last.
    curve->set_before_mode(AnimCurveC::kHoldEnds);
    curve->set_after_mode(AnimCurveC::kHoldEnds);
    for (const BakedKey& b : baked) {
        auto* key = new ValueKeyC(channels);
        key->set_time(int32_t(b.time));
        // A baked kind other than hold, linear or smooth gets flags 0.
        key->set_flags(b.kind == BakedKey::Kind::Hold     ? AnimKeyC::kHold
                       : b.kind == BakedKey::Kind::Linear ? AnimKeyC::kLinear
                       : b.kind == BakedKey::Kind::Smooth ? AnimKeyC::kSmooth
                                                          : 0u);
        key->set_value(b.value);
        curve->append_key(key);
    }
    // Sorting and preparing come after every key is appended, and the parameter is then flagged as
    // animated.
    curve->sort_keys();
    curve->prepare();
    p->set_flags(p->get_flags() | ParameterC::kAnimated);
}

}  // namespace velkaram
