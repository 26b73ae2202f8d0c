#pragma once

#include <csignal>
#include <filesystem>
#include <string>

#include "support/OutputFile.h"

namespace player {
class FrameRecorder;
}

namespace velkaram {

// What the render room's commands (`render` frames and video, `video join`) share around
// the output they make: no way out leaves a temporary behind, progress lines, and one
// video file made under a temporary name and renamed into place. Every line they write
// starts with the command ("velkaram render"); exit codes are 0 done, 1 failed,
// player::kInterruptedExitCode stopped by SIGINT or SIGTERM.

// For as long as it lives, SIGINT and SIGTERM (outside a render's frames, where the
// recorder stops after the frame in progress, and outside run_program, which passes
// them on to its child) end the process as the signal says, and a lost display (Ctrl-C
// under xvfb-run ends the X server too) ends it with one line and 130 or 1; both first
// kill a running encoder and remove every pending output's temporary. One at a time.
class ExitCleanup {
public:
    // `command` must outlive the object: the lost display's line starts with it.
    explicit ExitCleanup(const char* command);
    ~ExitCleanup();
    ExitCleanup(const ExitCleanup&) = delete;
    ExitCleanup& operator=(const ExitCleanup&) = delete;

private:
    struct sigaction old_int_ {};
    struct sigaction old_term_ {};
};

// Records every frame of `recorder` with the progress lines on stderr (one line updated
// in place on a terminal, a line per frame otherwise); the recorder's result.
int record_with_progress(player::FrameRecorder& recorder, const char* command);

// The last `lines` lines of what a program said (trailing line ends dropped), for a message.
std::string last_lines(std::string text, int lines);

// The video file OUT of a command: checked before any work, made under a temporary
// name beside it, and given its name only when it is complete. The failures below
// write "COMMAND: message" to stderr, discard the temporary and return the exit code.
class VideoOutput {
public:
    // `option` names OUT on the command line ("--video", "-o"); both must outlive the object.
    VideoOutput(const char* command, const char* option, std::string out, bool replace);

    // Whether OUT can be made: not a folder, in a folder that exists, and not there
    // unless replacing. 0, or 1 after a line saying why.
    int check();
    // As check() found them.
    const std::filesystem::path& path() const { return path_; }
    bool existed() const { return existed_; }

    // Makes the temporary that the video is written to (temp_path()); 0, or 1.
    int open();
    const std::string& temp_path() const { return file_.temp_path(); }

    int fail(const std::string& message);         // 1
    int interrupted(const std::string& message);  // player::kInterruptedExitCode
    // Gives the temporary OUT's name; 0, or 1 after a line saying why.
    int commit();

private:
    const char* command_;
    const char* option_;
    std::string out_;  // as given, for messages
    bool replace_;
    std::filesystem::path path_;
    bool existed_ = false;
    vexcode::OutputFile file_;
};

}  // namespace velkaram
