#pragma once

#include <sys/types.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "velkaram/ChildProcess.h"

namespace velkaram {

// Ends every ffmpeg an encoder has running at once (SIGKILL, then waits for it), for an
// exit that cannot unwind; safe in a signal handler.
void kill_running_encoders();

// What the encoder is asked to make.
struct VideoSettings {
    std::string ffmpeg;       // the ffmpeg executable, a full path
    std::string output;       // the file ffmpeg writes (its extension picks the container)
    int32_t fps = 0;          // frames per second of the video
    std::string music;        // a local music file to mux in; empty for a silent video
    double music_start = 0;   // where in the music the first frame lies, in seconds
    double duration = 0;      // the video's intended length in seconds (cuts the music)
    // Tags written into the container (key, value); .mp4 and .mov keep keys of their
    // own only with the muxer's use_metadata_tags flag, which this then sets.
    std::vector<std::pair<std::string, std::string>> metadata;
};

// Frames piped into an ffmpeg process, which encodes them as H.264 (and the music as
// AAC) into one file. ffmpeg is started on the first frame, when the frame size is
// known, as a process of its own (an argument vector, no shell) in a process group of
// its own, so that Ctrl-C on the terminal reaches only the renderer, which then ends
// the video cleanly by closing the pipe. Its messages go to a temporary file and come
// back through error() when it fails.
class VideoEncoder {
public:
    explicit VideoEncoder(VideoSettings settings);
    ~VideoEncoder();
    VideoEncoder(const VideoEncoder&) = delete;
    VideoEncoder& operator=(const VideoEncoder&) = delete;

    // One frame, 8-bit RGB rows top first; every frame must have the first one's size.
    // False with the reason in `error` when ffmpeg cannot be started or has stopped.
    bool add_frame(const uint8_t* rgb, int32_t width, int32_t height, std::string& error);
    // Ends the input and waits for ffmpeg to finish the file. False with error() when
    // ffmpeg failed. True without a file when no frame was ever added.
    bool finish();

    bool started() const { return pid_ > 0 || finished_; }
    const std::string& error() const { return error_; }
    // The size of the video: the frames', an odd side padded to even.
    int32_t width() const { return width_ + width_ % 2; }
    int32_t height() const { return height_ + height_ % 2; }

private:
    bool start(int32_t width, int32_t height, std::string& error);
    std::string log_tail() const;

    VideoSettings settings_;
    pid_t pid_ = -1;
    int pipe_ = -1;       // ffmpeg's standard input
    FILE* log_ = nullptr; // ffmpeg's standard error
    int32_t width_ = 0;  // of the frames
    int32_t height_ = 0;
    bool finished_ = false;
    std::string error_;
};

}  // namespace velkaram
