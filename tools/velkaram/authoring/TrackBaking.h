#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "velkaram/Description.h"
#include "velkaram/JsonTree.h"

class ParameterC;

namespace velkaram {

// The names of a parameter's tracks for the track name NAME: NAME itself for one
// channel (float, integer), NAME.x and NAME.y for a vector, NAME.r .g .b .a for a
// colour; none for a kind without keys (a file).
std::vector<std::string> track_channel_names(ParameterC* p, const std::string& name);

// The parameter's own value at TIME, one float per track channel (as
// track_channel_names counts them), as its kind answers it; nothing for other kinds.
void parameter_values(ParameterC* p, int32_t time, float* out);

// Rows per beat when a description or command line does not say.
inline constexpr int kDefaultRowsPerBeat = 8;

// The folder that "track_file" names are taken relative to, for builds on this thread
// while the scope lasts.
class TrackFolderScope {
public:
    explicit TrackFolderScope(std::string folder);
    ~TrackFolderScope();
    TrackFolderScope(const TrackFolderScope&) = delete;
    TrackFolderScope& operator=(const TrackFolderScope&) = delete;

private:
    std::string previous_;
};

// A parameter description's track fields, each null when absent, with their paths.
struct TrackFields {
    const JsonValue* track = nullptr;
    std::string track_path;
    const JsonValue* file = nullptr;  // "track_file": a name, or one per channel
    std::string file_path;
    const JsonValue* rows_per_beat = nullptr;
    std::string rows_per_beat_path;
};

// Checks "track" and bakes the tracks that "track_file" names into the parameter's
// keys (TrackBake), on FRAME's clock. Throws DescriptionFailure.
void apply_track_fields(ParameterC* p, const TrackFields& fields, const TimeFrame& frame);

}  // namespace velkaram
