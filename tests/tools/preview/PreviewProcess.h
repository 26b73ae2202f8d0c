#pragma once

// `velkaram preview` run as a program by the tests: its --status lines read as they
// come, its window driven with xdotool and its pixels read from the display.

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "helpers/TempDir.h"

namespace preview_test {

using json = nlohmann::json;
using testing_helpers::TempDir;

// Generous: the machine that runs the tests may be shared and slow. Every wait ends
// as soon as what it waits for has happened.
constexpr int kPatienceSeconds = 90;

inline std::string command_output(const std::string& command) {
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buffer[256];
        while (fgets(buffer, sizeof buffer, p)) out += buffer;
        pclose(p);
    }
    return out;
}

// The preview as a program: its status lines read as they come, its window found by
// its process and driven with xdotool, its pixels read from the display.
class PreviewProcess {
public:
    PreviewProcess(const TempDir& dir, const std::vector<std::string>& args) : err_path_(dir.file("stderr.txt")) {
        int out[2];
        if (pipe(out) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            dup2(out[1], 1);
            const int err = open(err_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(err, 2);
            close(out[0]);
            setenv("SDL_AUDIODRIVER", "dummy", 1);
            std::vector<char*> argv{const_cast<char*>(VELKARAM_TOOL), const_cast<char*>("preview")};
            for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            execv(VELKARAM_TOOL, argv.data());
            _exit(127);
        }
        close(out[1]);
        out_ = out[0];
        display_ = XOpenDisplay(nullptr);
    }
    ~PreviewProcess() {
        if (pid_ > 0 && !exited_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (out_ >= 0) close(out_);
        if (display_) XCloseDisplay(display_);
    }

    // The next status line whose event is `event` (the lines before it are kept in
    // seen()); null after the patience ran out or the preview ended.
    json next(const std::string& event) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(kPatienceSeconds);
        for (;;) {
            for (size_t cut; (cut = buffer_.find('\n')) != std::string::npos;) {
                json line = json::parse(buffer_.substr(0, cut), nullptr, false);
                buffer_.erase(0, cut + 1);
                seen_.push_back(line);
                if (!line.is_discarded() && line.value("event", "") == event) return line;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
            if (left.count() <= 0) return nullptr;
            pollfd p{out_, POLLIN, 0};
            if (poll(&p, 1, int(left.count())) <= 0) return nullptr;
            char chunk[4096];
            const ssize_t n = read(out_, chunk, sizeof chunk);
            if (n <= 0) return nullptr;
            buffer_.append(chunk, size_t(n));
        }
    }
    const std::vector<json>& seen() const { return seen_; }
    // How many status lines of `event` next() has read so far.
    int count(const std::string& event) const {
        int n = 0;
        for (const json& line : seen_) n += !line.is_discarded() && line.value("event", "") == event;
        return n;
    }

    // Sends keys (xdotool's names) to the preview's window, with the keyboard focus.
    void keys(const std::string& names) {
        find_window();
        ASSERT_FALSE(window_.empty()) << "no window of the preview";
        ASSERT_EQ(std::system(("xdotool windowfocus --sync " + window_ + " key --delay 30 " + names).c_str()), 0);
    }

    void find_window() {
        if (!window_.empty()) return;
        window_ = command_output("timeout " + std::to_string(kPatienceSeconds) + " xdotool search --sync --pid " +
                                 std::to_string(pid_) + " | head -n 1");
        while (!window_.empty() && (window_.back() == '\n' || window_.back() == ' ')) window_.pop_back();
    }

    // The pixel at (x, y) of the window's client area as 0xRRGGBB, or -1.
    long pixel(int x, int y) {
        find_window();
        if (!display_ || window_.empty()) return -1;
        XImage* image = XGetImage(display_, Window(std::stoul(window_)), x, y, 1, 1, AllPlanes, ZPixmap);
        if (!image) return -1;
        const long value = long(XGetPixel(image, 0, 0) & 0xFFFFFF);
        XDestroyImage(image);
        return value;
    }
    // Waits until the pixel shows `rgb`; the last value seen when it did not, for the
    // failure's message.
    long settles(int x, int y, long rgb) {
        long seen = -1;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(kPatienceSeconds);
        while (std::chrono::steady_clock::now() < until && (seen = pixel(x, y)) != rgb)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        return seen;
    }
    // Waits until the pixel shows `rgb`; true when it did.
    bool shows(int x, int y, long rgb) { return settles(x, y, rgb) == rgb; }
    // How many pixels of the rows [y0, y1) differ from `rgb`.
    int differing(int y0, int y1, int width, long rgb) {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = 0; x < width; ++x) n += pixel(x, y) != rgb;
        return n;
    }

    // Esc, then the exit code (or -1 when it does not end).
    int quit() {
        keys("Escape");
        for (int i = 0; i < kPatienceSeconds * 20; ++i) {
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                exited_ = true;
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return -1;
    }
    bool running() { return waitpid(pid_, nullptr, WNOHANG) == 0; }
    std::string err() const { return testing_helpers::read_file(err_path_); }

private:
    pid_t pid_ = -1;
    bool exited_ = false;
    int out_ = -1;
    std::string buffer_;
    std::vector<json> seen_;
    std::string err_path_;
    std::string window_;
    Display* display_ = nullptr;
};

}  // namespace preview_test
