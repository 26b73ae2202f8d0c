#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "model/TimeSpec.h"

class DemoPlayerC;
class DemoSceneC;
class GraphicsDeviceC;

namespace player {

// What a fixed-step render is asked for. Times are demo ticks; --from and --to may be
// written in seconds, m:ss or as marker names too, and then become ticks only once the
// document is loaded (resolve_render_times).
struct RenderOptions {
    std::string out_dir;
    int32_t fps = 0;       // frames per second of demo time; required
    int32_t frames = 0;    // at most this many frames; 0 for no limit
    int32_t from = 0;      // the first frame's time
    bool has_to = false;   // whether `to` was given
    int32_t to = 0;        // no frame at or after this time (default: the document's end)
    TimeSpec from_spec;    // --from as written (ticks 0 when not given)
    TimeSpec to_spec;      // --to as written, when has_to
    int32_t width = 0;     // window size; 0 x 0 for the document's layout size
    int32_t height = 0;
    bool replace = false;  // remove the frame files of an earlier render first
    double step = 0.0;     // ticks between frames; above 0 it stands for fps (contact sheets)
    // A shard of the render: the shard-th (from 1) of shard_count contiguous ranges of
    // the whole render's frames, with the whole render's frame numbers. 0 of 0 renders
    // all of them.
    int32_t shard = 0;
    int32_t shard_count = 0;
};

// The frames [first, end) of shard `shard` (from 1) of `count` over a render of `total`
// frames: contiguous ranges that differ in length by one at most and together cover
// every frame once, in order.
void shard_frames(int32_t total, int32_t shard, int32_t count, int32_t& first, int32_t& end);

// The options a render takes besides its output folder, shared by the player and the
// tool so that both read them alike: --fps N, --frames K, --from T, --to T, --size WxH.
bool is_render_option(const char* name);
// Reads one of them with its value; false with the reason in `error` for a bad value.
bool parse_render_option(const char* name, const char* value, RenderOptions& options, std::string& error);
// Checks the options as a whole (--fps given, --to after --from); false with the reason.
bool check_render_options(const RenderOptions& options, std::string& error);
// Turns --from and --to into ticks of SCENE and checks that --to comes after --from;
// false with the reason (an unknown marker, a time beyond the tick range).
bool resolve_render_times(RenderOptions& options, const DemoSceneC& scene, std::string& error);
// The lines that describe the options, for the usage texts.
const char* render_options_help();
// Checks the window size against what the OpenGL implementation can draw into (its
// maximum viewport and renderbuffer sizes); false with the limit in `error`. Needs the
// video layer; opens a throwaway context to ask.
bool check_render_size(int32_t width, int32_t height, std::string& error);
// The frame files (frame_<digits>.png, plain files only) that `folder` holds, sorted.
std::vector<std::string> existing_frame_files(const std::string& folder);

// Plays the document a DemoPlayerC has loaded through its ordinary run, on a fixed-step
// frame clock instead of real time and without music, in a window of the layout size
// (or the asked size, the layout fitted into it), and writes every frame as a PNG file
// frame_00000.png, frame_00001.png, ... into the output folder. Frame i is drawn at
// from + i x (ticks per second / fps, or `step`), truncated to whole ticks; the render
// ends after `frames` frames, at `to`, at the document's end, or when the window is
// asked to stop.
// The same document always gives the same frames.
//
// While it records, SIGINT and SIGTERM end the render after the frame in progress has
// been written (a second signal ends the process at once): the frames on disk are
// always whole, and interrupted() tells the caller to say so.
//
// A folder that already holds frame files from another render is refused (or, with
// `replace`, exactly those files are removed first), so that the folder never holds
// a mixture of two renders. A shard shares its folder with the other shards of its
// render: it refuses (or removes) only the files of its own frame range and those
// past the whole render's end, and leaves the other shards' frames alone.
class FrameRecorder {
public:
    FrameRecorder(DemoPlayerC& player, RenderOptions options) : player_(player), options_(std::move(options)) {}

    // Called after each frame is written: its index, the number of frames the render
    // expects and the frame's time.
    void set_progress(std::function<void(int32_t index, int32_t total, int32_t time)> progress) {
        progress_ = std::move(progress);
    }

    // Hands every frame to `sink` instead of writing picture files: 8-bit RGB, `height`
    // rows of `width` x 3 bytes, top row first, valid for the call only. The output
    // folder is then neither needed nor touched. A sink that returns false (with the
    // reason in `error`) ends the render after that frame, as a file that cannot be
    // written does.
    using FrameSink = std::function<bool(const uint8_t* rgb, int32_t width, int32_t height, std::string& error)>;
    void set_frame_sink(FrameSink sink) { sink_ = std::move(sink); }

    // The player must have been initialised windowed and hold a loaded document.
    // Returns the run's result (0, or -1 when the document could not be played), or -1
    // with error() when nothing was to be rendered, the output folder could not be made
    // or a frame could not be written (the run then ends after that frame).
    int record();

    int32_t frames_written() const { return written_; }
    // Whether a signal ended the render before its last frame.
    bool interrupted() const { return interrupted_; }
    // SIGINT or SIGTERM when one reached the last or the running record(), else 0.
    static int stop_signal();
    // The frame files removed because of `replace`.
    const std::vector<std::string>& removed_files() const { return removed_; }
    // The number of frames the options and the document's length give (of a shard:
    // the shard's frames).
    int32_t frames_expected() const { return total_; }
    // The whole render's frame number of the first frame rendered (0 unless a shard),
    // and the whole render's number of frames.
    int32_t first_frame() const { return first_; }
    int32_t whole_frames() const { return whole_total_; }
    // The first frame's time in ticks, once record() has resolved it.
    int32_t from_ticks() const { return options_.from; }
    // Demo ticks per second of the document being rendered (0 before record()).
    double ticks_per_second() const { return ticks_per_second_; }
    const std::string& error() const { return error_; }

    static std::string frame_file_name(int32_t index);

private:
    void write_frame(GraphicsDeviceC& device, int32_t time);

    DemoPlayerC& player_;
    RenderOptions options_;
    std::function<void(int32_t, int32_t, int32_t)> progress_;
    FrameSink sink_;
    double ticks_per_second_ = 0.0;
    int32_t written_ = 0;
    int32_t total_ = 0;
    int32_t first_ = 0;
    int32_t whole_total_ = 0;
    bool failed_ = false;
    bool interrupted_ = false;
    bool limits_checked_ = false;
    std::string error_;
    std::vector<std::string> removed_;
    std::vector<uint8_t> pixels_;   // the frame as read, bottom row first
    std::vector<uint8_t> flipped_;  // top row first, for a frame sink
};

}  // namespace player
