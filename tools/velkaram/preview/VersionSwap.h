#pragma once

#include <cstdint>
#include <exception>
#include <string>

#include "velkaram/StatusLines.h"

class DemoPlayerC;
class GraphicsDeviceC;

namespace velkaram {

// What was thrown out of a frame's drawing, as the player's error box words it
// without its heading: the thrower's own message.
std::string draw_failure_text(const std::exception_ptr& failure);

class BuildWorker;
class PreviewOverlay;
struct BuiltVersion;

// Puts the newest version the worker built in the place of the one playing, between
// two frames at the same demo time, or shows why it did not build; reports each
// reload once its first frame is drawn.
class VersionSwap {
public:
    // `source` as the user gave it, for messages.
    VersionSwap(DemoPlayerC& demo, BuildWorker& worker, StatusLines& status, PreviewOverlay& overlay,
                const std::string& source)
        : demo_(demo), worker_(worker), status_(status), overlay_(overlay), source_(source) {}

    // What a good version has to say besides its picture: its boxes and a missing
    // music file, over the picture and on stderr (the music's note once, not on every
    // reload).
    void take_notes(const BuiltVersion& b);
    // The note of the music missing for the version playing; empty when none is.
    const std::string& music_note() const { return music_note_; }

    // Between two frames, with the device's context current.
    void between_frames(GraphicsDeviceC& d);
    // Drawing the playing version's frame threw (a shader the driver refuses): the
    // reason the player's error box would give shows over the picture, on stderr and
    // as an error line, once while it stays the same, and the version plays on (what
    // did not draw stays empty) until a save builds the next one.
    void draw_failed(const std::exception_ptr& failure);
    // After a frame: the first frame of a new version makes its reload seen.
    void after_frame();
    // How many versions have taken the place of the one before: what the playing
    // document's parameters hang on changes with it.
    uint64_t swaps() const { return swaps_; }

private:
    using json = StatusLines::json;

    DemoPlayerC& demo_;
    BuildWorker& worker_;
    StatusLines& status_;
    PreviewOverlay& overlay_;
    const std::string source_;
    std::string music_note_;
    json reload_;  // the reloaded line waiting for its first frame
    double reload_changed_at_ = 0.0;
    double reload_swapped_at_ = 0.0;
    uint64_t swaps_ = 0;
};

}  // namespace velkaram
