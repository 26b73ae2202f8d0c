#include "platform/FileWatcher.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

namespace platform {

namespace {

// What a save can look like: written in place (modify, close), replaced by a rename,
// deleted and made again, or touched.
constexpr uint32_t kEvents = IN_CLOSE_WRITE | IN_MODIFY | IN_MOVED_TO | IN_MOVED_FROM | IN_CREATE | IN_DELETE |
                             IN_ATTRIB;

std::string folder_of(const std::string& path) {
    const size_t cut = path.find_last_of('/');
    if (cut == std::string::npos) return ".";
    return cut == 0 ? "/" : path.substr(0, cut);
}

int64_t now_ms() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace

FileWatcher::FileWatcher() {
    fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd_ < 0) error_ = std::string("the system gives no file notifications: ") + std::strerror(errno);
    if (pipe2(wake_, O_NONBLOCK | O_CLOEXEC) != 0) wake_[0] = wake_[1] = -1;
}

FileWatcher::~FileWatcher() {
    if (fd_ >= 0) close(fd_);
    for (int fd : wake_)
        if (fd >= 0) close(fd);
}

bool FileWatcher::watch(const std::vector<std::string>& files, const std::vector<std::string>& folders) {
    if (fd_ < 0) return false;
    for (const auto& [wd, folder] : folders_by_watch_) inotify_rm_watch(fd_, wd);
    folders_by_watch_.clear();
    files_ = std::set<std::string>(files.begin(), files.end());
    whole_folders_ = std::set<std::string>(folders.begin(), folders.end());
    std::set<std::string> to_watch(whole_folders_);
    for (const std::string& f : files_) to_watch.insert(folder_of(f));
    bool all = true;
    for (const std::string& folder : to_watch) {
        const int wd = inotify_add_watch(fd_, folder.c_str(), kEvents | IN_ONLYDIR);
        if (wd < 0) {
            error_ = "cannot watch \"" + folder + "\": " + std::strerror(errno);
            all = false;
            continue;
        }
        folders_by_watch_[wd] = folder;
    }
    return all;
}

int FileWatcher::poll_for(int timeout_ms) {
    pollfd fds[2] = {{fd_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
    const int n = poll(fds, wake_[0] >= 0 ? 2 : 1, timeout_ms < 0 ? 0 : timeout_ms);
    if (n <= 0) return 0;
    if (wake_[0] >= 0 && (fds[1].revents & POLLIN)) {
        char drain[64];
        while (read(wake_[0], drain, sizeof drain) > 0) {
        }
        return -1;
    }
    return 1;
}

bool FileWatcher::read_events(std::set<std::string>& changed) {
    alignas(inotify_event) char buffer[16384];
    bool any = false;
    for (;;) {
        const ssize_t n = read(fd_, buffer, sizeof buffer);
        if (n <= 0) break;
        any = true;
        for (ssize_t at = 0; at + ssize_t(sizeof(inotify_event)) <= n;) {
            const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
            at += ssize_t(sizeof(inotify_event) + e->len);
            auto folder = folders_by_watch_.find(e->wd);
            if (folder == folders_by_watch_.end() || e->len == 0) continue;
            const std::string path = (folder->second == "/" ? "" : folder->second) + "/" + e->name;
            if (files_.count(path) || whole_folders_.count(folder->second)) changed.insert(path);
        }
    }
    return any;
}

std::vector<std::string> FileWatcher::wait(int timeout_ms, int quiet_ms, int longest_ms) {
    std::set<std::string> changed;
    if (fd_ < 0) return {};
    const int64_t until = now_ms() + timeout_ms;
    // Until the first change to a watched file: events for others are dropped.
    while (changed.empty()) {
        const int64_t left = until - now_ms();
        if (left <= 0) return {};
        const int r = poll_for(int(left));
        if (r < 0) return {};
        if (r > 0) read_events(changed);
    }
    const int64_t first = now_ms();
    for (;;) {
        const int64_t left = first + longest_ms - now_ms();
        if (left <= 0) break;
        const int r = poll_for(int(std::min<int64_t>(quiet_ms, left)));
        if (r < 0) return {};
        if (r == 0) break;
        read_events(changed);
    }
    return std::vector<std::string>(changed.begin(), changed.end());
}

void FileWatcher::wake() {
    if (wake_[1] >= 0) {
        const char c = 1;
        [[maybe_unused]] ssize_t n = write(wake_[1], &c, 1);
    }
}

}  // namespace platform
