#include "velkaram/VideoEncoder.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "velkaram/ChildProcess.h"
#include "velkaram/RenderOutput.h"

extern char** environ;

namespace velkaram {

namespace {

bool ends_with(const std::string& text, const char* tail) {
    const size_t n = std::strlen(tail);
    if (text.size() < n) return false;
    for (size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(text[text.size() - n + i])) != tail[i]) return false;
    return true;
}

std::string seconds_text(double seconds) {
    char text[64];
    std::snprintf(text, sizeof text, "%.6f", seconds < 0 ? 0.0 : seconds);
    return text;
}

// The ffmpeg running, for kill_running_encoders(); one render runs one encoder.
std::atomic<pid_t> g_running_encoder{-1};

}  // namespace

void kill_running_encoders() {
    const pid_t pid = g_running_encoder.exchange(-1);
    if (pid <= 0) return;
    ::kill(pid, SIGKILL);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
}

VideoEncoder::VideoEncoder(VideoSettings settings) : settings_(std::move(settings)) {}

VideoEncoder::~VideoEncoder() {
    if (pid_ > 0) finish();
    if (log_) std::fclose(log_);
}

bool VideoEncoder::start(int32_t width, int32_t height, std::string& error) {
    width_ = width;
    height_ = height;
    log_ = std::tmpfile();
    if (!log_) {
        error = std::string("cannot make a file for ffmpeg's messages: ") + std::strerror(errno);
        return false;
    }
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        error = std::string("cannot make a pipe to ffmpeg: ") + std::strerror(errno);
        return false;
    }

    const std::string size = std::to_string(width) + "x" + std::to_string(height);
    std::vector<std::string> args = {settings_.ffmpeg, "-hide_banner", "-nostdin", "-loglevel", "error", "-y",
                                     // The frames: raw RGB on standard input.
                                     "-f", "rawvideo", "-pixel_format", "rgb24", "-video_size", size, "-framerate",
                                     std::to_string(settings_.fps), "-protocol_whitelist", "pipe", "-i", "pipe:0"};
    const bool music = !settings_.music.empty();
    if (music) {
        // The music path comes from a document: read it as a local file only (the
        // "file:" prefix keeps a name with a colon or a leading dash from meaning a
        // protocol or an option, the white list keeps a playlist from reaching out).
        args.insert(args.end(), {"-ss", seconds_text(settings_.music_start), "-t", seconds_text(settings_.duration),
                                 "-protocol_whitelist", "file", "-i", "file:" + settings_.music});
    }
    args.insert(args.end(), {"-map", "0:v:0"});
    if (music) args.insert(args.end(), {"-map", "1:a:0"});
    // H.264 in 4:2:0 needs even sides: an odd one gets a black row or column.
    if (width % 2 || height % 2) {
        args.insert(args.end(), {"-vf", "pad=ceil(iw/2)*2:ceil(ih/2)*2"});
    }
    args.insert(args.end(), {"-c:v", "libx264", "-preset", "medium", "-crf", "18", "-pix_fmt", "yuv420p"});
    // Music shorter than the video (or a start past its end) is padded with silence,
    // and the audio ends with the last frame, also when a render is stopped early.
    if (music) args.insert(args.end(), {"-af", "apad", "-c:a", "aac", "-b:a", "192k", "-shortest"});
    for (const auto& [key, value] : settings_.metadata) args.insert(args.end(), {"-metadata", key + "=" + value});
    if (ends_with(settings_.output, ".mp4") || ends_with(settings_.output, ".mov") ||
        ends_with(settings_.output, ".m4v"))
        args.insert(args.end(), {"-movflags", settings_.metadata.empty() ? "+faststart" : "+faststart+use_metadata_tags"});
    // Absolute, so that it cannot be read as an option.
    args.push_back(settings_.output);

    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attr);
    posix_spawn_file_actions_adddup2(&actions, fds[0], 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, fileno(log_), 2);
    // Nothing else of ours (the display connection, the document) goes to ffmpeg.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    // A group of its own: Ctrl-C on the terminal must not stop ffmpeg before the
    // renderer has ended the video.
    set_child_attributes(attr);
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, settings_.ffmpeg.c_str(), &actions, &attr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    ::close(fds[0]);
    if (rc != 0) {
        ::close(fds[1]);
        error = "cannot start \"" + settings_.ffmpeg + "\": " + std::strerror(rc);
        return false;
    }
    pid_ = pid;
    pipe_ = fds[1];
    g_running_encoder.store(pid);
    return true;
}

bool VideoEncoder::add_frame(const uint8_t* rgb, int32_t width, int32_t height, std::string& error) {
    if (finished_) {
        error = "the video is already finished";
        return false;
    }
    if (pid_ <= 0) {
        if (!start(width, height, error)) {
            error_ = error;
            return false;
        }
    } else if (width != width_ || height != height_) {
        error = "the frame size changed during the render";
        return false;
    }
    // A write to a pipe whose reader has gone raises SIGPIPE, which would end the
    // renderer without a word: ignored for the write, so that it fails with EPIPE.
    struct sigaction ignore {}, old {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, &old);
    const size_t total = size_t(width) * size_t(height) * 3;
    size_t done = 0;
    int failure = 0;
    while (done < total) {
        const ssize_t n = ::write(pipe_, rgb + done, total - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            failure = errno;
            break;
        }
        done += size_t(n);
    }
    sigaction(SIGPIPE, &old, nullptr);
    if (failure == 0) return true;
    finish();
    error = error_.empty() ? std::string("cannot hand a frame to ffmpeg: ") + std::strerror(failure) : error_;
    return false;
}

bool VideoEncoder::finish() {
    if (finished_) return error_.empty();
    finished_ = true;
    if (pid_ <= 0) return error_.empty();
    ::close(pipe_);
    pipe_ = -1;
    int status = 0;
    pid_t got = -1;
    do {
        got = ::waitpid(pid_, &status, 0);
    } while (got < 0 && errno == EINTR);
    g_running_encoder.store(-1);
    pid_ = -1;
    if (got < 0) {
        error_ = std::string("cannot wait for ffmpeg: ") + std::strerror(errno);
        return false;
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return true;
    std::string how = WIFEXITED(status) ? "ffmpeg failed (exit code " + std::to_string(WEXITSTATUS(status)) + ")"
                                        : "ffmpeg was ended by signal " + std::to_string(WTERMSIG(status));
    const std::string said = log_tail();
    error_ = said.empty() ? how : how + ":\n" + said;
    return false;
}

std::string VideoEncoder::log_tail() const {
    if (!log_) return {};
    std::string text;
    std::fflush(log_);
    std::rewind(log_);
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, log_)) > 0) {
        text.append(buffer, n);
        // Only the end matters; keep memory bounded whatever ffmpeg wrote.
        if (text.size() > 16384) text.erase(0, text.size() - 8192);
    }
    // The last lines hold the reason.
    return last_lines(std::move(text), 12);
}

}  // namespace velkaram
