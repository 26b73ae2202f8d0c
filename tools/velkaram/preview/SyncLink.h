#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "velkaram/DescriptionTrackFiles.h"
#include "velkaram/SyncClient.h"
#include "velkaram/SyncTrack.h"

class DemoPlayerC;
class DemoSceneC;
class ParameterC;
namespace platform {
struct WindowMessage;
}

namespace velkaram {

class StatusLines;

// The preview's side of a sync tracker's editor (--rocket): the parameters that are
// tracks (a description's "track" names and the --tracks patterns) follow the keys the
// editor sends, the editor's cursor seeks and its Space pauses, the preview reports its
// row while it plays, and SAVE_TRACKS or Ctrl+S write every track as a .track file
// beside the source and name them in the description ("track_file"). Everything runs
// on the frame loop's thread between two frames.
class SyncLink {
public:
    struct Options {
        std::string host = "127.0.0.1";
        uint16_t port = sync_wire::kDefaultPort;
        int rows_per_beat = 8;
        std::vector<std::string> patterns;  // --tracks
        std::string source;                 // the description or document played
    };

    SyncLink(DemoPlayerC& demo, StatusLines& status, Options options);
    ~SyncLink();

    // Between two frames: binds the tracks to a document that took the place of the
    // last one (`version` changes with each), then reads the editor and reports the row.
    void frame(uint64_t version);
    // Ctrl+S saves the tracks.
    void on_message(const platform::WindowMessage& m);

    // A parameter's path as `plot --param` takes it, LAYER/EFFECT/GROUP/PARAMETER by
    // name, and the track name a --tracks pattern gives it: "LAYER:EFFECT.GROUP.PARAMETER".
    static std::string track_name_of_path(const std::vector<std::string>& parts);

private:
    struct Binding;
    void bind();
    void bind_parameter(ParameterC* p, int64_t offset, const std::string& name, const std::string& path,
                        const ParamPlace& place);
    size_t track_index(const std::string& name);
    void apply(const SyncEvent& e);
    // `by`: what asked, for the status line.
    void save(const char* by);
    double ticks_per_row() const;

    DemoPlayerC& demo_;
    StatusLines& status_;
    Options options_;
    SyncClient client_;
    std::vector<std::shared_ptr<SyncTrack>> tracks_;  // by index: the order of GET_TRACK
    std::vector<std::unique_ptr<Binding>> bindings_;
    uint64_t bound_version_ = UINT64_MAX;
    int64_t last_row_ = -1;
    // The description as the preview last read it (at the last bind, or as its own
    // save wrote it); false when the source is no description.
    std::string described_;
    bool described_ok_ = false;  // the row last sent, as the library keeps it across connections
};

}  // namespace velkaram
