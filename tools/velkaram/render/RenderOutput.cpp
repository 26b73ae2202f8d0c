#include "velkaram/RenderOutput.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <system_error>
#include <utility>

#include "platform/Video.h"
#include "player/FrameRecorder.h"
#include "player/RenderProgress.h"
#include "velkaram/ToolCommand.h"
#include "velkaram/VideoEncoder.h"

namespace velkaram {

namespace {

namespace fs = std::filesystem;

// The command of the ExitCleanup alive, for the lost display's line.
const char* g_command = "velkaram";

void write_stderr(const char* text) {
    [[maybe_unused]] const ssize_t n = ::write(2, text, std::strlen(text));
}

// The display lost: one line, the half-made output removed, and the exit code of the
// signal that started it. An X I/O error handler must not return.
[[noreturn]] void on_display_lost() {
    kill_running_encoders();
    vexcode::remove_pending_outputs();
    write_stderr(g_command);
    write_stderr(": the display was lost (its X server ended); stopped, and nothing half-written was left\n");
    ::_exit(player::FrameRecorder::stop_signal() ? player::kInterruptedExitCode : 1);
}

void on_stop_outside_frames(int signal) {
    kill_running_encoders();
    vexcode::remove_pending_outputs();
    ::signal(signal, SIG_DFL);
    ::raise(signal);
}

}  // namespace

ExitCleanup::ExitCleanup(const char* command) {
    g_command = command;
    platform::set_display_lost_handler(on_display_lost);
    struct sigaction action {};
    action.sa_handler = on_stop_outside_frames;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, &old_int_);
    sigaction(SIGTERM, &action, &old_term_);
}

ExitCleanup::~ExitCleanup() {
    sigaction(SIGINT, &old_int_, nullptr);
    sigaction(SIGTERM, &old_term_, nullptr);
    platform::set_display_lost_handler(nullptr);
}

int record_with_progress(player::FrameRecorder& recorder, const char* command) {
    player::RenderProgress progress(command, stderr, player::RenderProgress::stream_is_terminal(stderr));
    recorder.set_progress(
        [&progress](int32_t index, int32_t total, int32_t time) { progress.frame_written(index, total, time); });
    int result = 1;
    try {
        result = recorder.record();
    } catch (...) {
        // What the player shows in its error box (an effect that cannot draw, such as a
        // shader the driver refuses) ends the render with the reason, not in abort().
        progress.finish();
        std::fprintf(stderr, "%s: stopped: %s\n", command, escaped_message(std::current_exception()).c_str());
        recorder.set_progress(nullptr);
        return 1;
    }
    progress.finish();
    // The recorder outlives the progress it would report to.
    recorder.set_progress(nullptr);
    return result;
}

std::string last_lines(std::string text, int lines) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    size_t cut = text.size();
    for (int i = 0; i < lines && cut != std::string::npos && cut > 0; ++i) cut = text.rfind('\n', cut - 1);
    if (cut != std::string::npos && cut < text.size()) text.erase(0, cut + 1);
    return text;
}

VideoOutput::VideoOutput(const char* command, const char* option, std::string out, bool replace)
    : command_(command), option_(option), out_(std::move(out)), replace_(replace) {}

int VideoOutput::check() {
    std::error_code ec;
    path_ = fs::absolute(out_, ec);
    if (ec) return fail("cannot use \"" + out_ + "\": " + ec.message());
    if (fs::is_directory(path_, ec))
        return fail("\"" + out_ + "\" is a folder; " + option_ + " names the video file");
    existed_ = fs::exists(fs::symlink_status(path_, ec));
    if (existed_ && !replace_)
        return fail("\"" + out_ + "\" already exists; choose another name, or give --replace to replace it");
    if (!fs::is_directory(path_.parent_path(), ec)) return fail("the folder of \"" + out_ + "\" does not exist");
    return 0;
}

int VideoOutput::open() {
    std::string why;
    return file_.open(path_.string(), why) ? 0 : fail(why);
}

int VideoOutput::fail(const std::string& message) {
    file_.discard();
    std::fprintf(stderr, "%s: %s\n", command_, message.c_str());
    return 1;
}

int VideoOutput::interrupted(const std::string& message) {
    fail(message);
    return player::kInterruptedExitCode;
}

int VideoOutput::commit() {
    std::string why;
    if (file_.commit(replace_, why)) return 0;
    return fail("cannot name the video \"" + out_ + "\": " + why);
}

}  // namespace velkaram
