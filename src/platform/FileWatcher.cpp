/*
 * Turns inotify events on folders into sets of changed watched paths. watch records the wanted
 * files and folders, and sync keeps one kernel watch per folder name, using the nearest existing
 * parent for a folder that is absent. wait polls the inotify descriptor together with a self-pipe
 * that wake writes to. read_events maps each event to paths; after a queue overflow, a lost folder
 * or a new subfolder it runs sync again and leaves notes for take_notes.
 */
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
// The folder's own end (deleted, or moved away: a branch switch replaces folders)
// ends what its watch can see, so it is watched for too.
constexpr uint32_t kEvents = IN_CLOSE_WRITE | IN_MODIFY | IN_MOVED_TO | IN_MOVED_FROM | IN_CREATE | IN_DELETE |
                             IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF;

// The part before the last slash: "/a/b" gives "/a", "/a" gives "/", a bare name gives "."; "/"
// and "." map to themselves, which is how sync's parent walk detects the top.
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
    // Non-blocking, because read_events keeps reading until read returns nothing.
    fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd_ < 0) error_ = std::string("the system gives no file notifications: ") + std::strerror(errno);
    // Without the pipe, wake_ stays at -1 and a wait can end only by an event or a timeout.
    if (pipe2(wake_, O_NONBLOCK | O_CLOEXEC) != 0) wake_[0] = wake_[1] = -1;
}

FileWatcher::~FileWatcher() {
    if (fd_ >= 0) close(fd_);
    for (int fd : wake_)
        if (fd >= 0) close(fd);
}

bool FileWatcher::watch(const std::vector<std::string>& files, const std::vector<std::string>& folders) {
    if (fd_ < 0) return false;
    files_ = std::set<std::string>(files.begin(), files.end());
    whole_folders_ = std::set<std::string>(folders.begin(), folders.end());
    // For files /p/a and /p/b and folder /q, wanted_ becomes {/p, /q}.
    wanted_ = whole_folders_;
    for (const std::string& f : files_) wanted_.insert(folder_of(f));
    return sync(nullptr);
}

std::vector<std::string> FileWatcher::take_notes() {
    std::vector<std::string> notes;
    notes.swap(notes_);
    return notes;
}

bool FileWatcher::sync(std::set<std::string>* back) {
    // Returns errno (0 on success) so the caller can tell an absent folder from other failures;
    // IN_ONLYDIR makes a path naming a file fail with ENOTDIR.
    auto add = [this](const std::string& folder) {
        const int wd = inotify_add_watch(fd_, folder.c_str(), kEvents | IN_ONLYDIR);
        if (wd < 0) return errno;
        watch_of_[folder] = wd;
        // inotify hands back the same descriptor for a folder already watched under another name,
        // so one descriptor can stand for several names.
        folders_of_watch_[wd].insert(folder);
        return 0;
    };
    bool all = true;
    std::set<std::string> needed, missing;
    for (const std::string& folder : wanted_) {
        if (watch_of_.count(folder)) {
            needed.insert(folder);
            continue;
        }
        const int failed = add(folder);
        if (!failed) {
            needed.insert(folder);
            // Only folders that were missing before this call count as back.
            if (back && missing_.count(folder)) back->insert(folder);
            continue;
        }
        if (failed != ENOENT && failed != ENOTDIR) {
            error_ = "cannot watch \"" + folder + "\": " + std::strerror(failed);
            all = false;
            continue;
        }
        // Not there (yet): its nearest existing parent tells when it comes.
        missing.insert(folder);
        std::string parent = folder;
        for (;;) {
            const std::string up = folder_of(parent);
            if (up == parent) {
                error_ = "cannot watch \"" + folder + "\" or any folder above it";
                all = false;
                break;
            }
            parent = up;
            // For /a/b/c with only /a existing, adding /a/b fails and /a is reused or added.
            if (watch_of_.count(parent) || add(parent) == 0) {
                needed.insert(parent);
                break;
            }
        }
    }
    missing_ = std::move(missing);
    // The kernel watch is removed only when no needed name still shares its descriptor.
    for (auto it = watch_of_.begin(); it != watch_of_.end();) {
        if (needed.count(it->first)) {
            ++it;
            continue;
        }
        auto watched = folders_of_watch_.find(it->second);
        watched->second.erase(it->first);
        if (watched->second.empty()) {
            inotify_rm_watch(fd_, it->second);
            folders_of_watch_.erase(watched);
        }
        it = watch_of_.erase(it);
    }
    return all;
}

void FileWatcher::forget_watch(int wd) {
    auto watched = folders_of_watch_.find(wd);
    if (watched == folders_of_watch_.end()) return;
    for (const std::string& folder : watched->second) watch_of_.erase(folder);
    folders_of_watch_.erase(watched);
}

void FileWatcher::all_of(const std::string& folder, std::set<std::string>& changed) const {
    for (const std::string& f : files_)
        if (folder_of(f) == folder) changed.insert(f);
    if (whole_folders_.count(folder)) changed.insert(folder);
}

int FileWatcher::poll_for(int timeout_ms) {
    pollfd fds[2] = {{fd_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
    const int n = poll(fds, wake_[0] >= 0 ? 2 : 1, timeout_ms < 0 ? 0 : timeout_ms);
    if (n <= 0) return 0;
    // A wake takes precedence over pending events, which stay queued; draining the pipe makes
    // several wakes end a single wait.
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
    bool any = false, overflowed = false, lost = false, appeared = false;
    for (;;) {
        const ssize_t n = read(fd_, buffer, sizeof buffer);
        if (n <= 0) break;
        any = true;
        // Each record is a header followed by e->len bytes of padded name.
        for (ssize_t at = 0; at + ssize_t(sizeof(inotify_event)) <= n;) {
            const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
            at += ssize_t(sizeof(inotify_event) + e->len);
            if (e->mask & IN_Q_OVERFLOW) {
                overflowed = true;
                continue;
            }
            auto watched = folders_of_watch_.find(e->wd);
            // Events still queued for a forgotten descriptor are skipped; the overflow record,
            // checked above, has no watch of its own.
            if (watched == folders_of_watch_.end()) continue;
            if (e->mask & (IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF)) {
                // The watch no longer sees the folder by its name: a moved folder's
                // watch follows it to the new name, so it goes too.
                const std::set<std::string> folders = watched->second;
                // IN_IGNORED means the kernel has already dropped the watch.
                if (!(e->mask & IN_IGNORED)) inotify_rm_watch(fd_, e->wd);
                forget_watch(e->wd);
                for (const std::string& folder : folders) {
                    if (!wanted_.count(folder)) continue;
                    all_of(folder, changed);
                    lost = true;
                }
                continue;
            }
            // A new folder appearing while any wanted folder is missing may be that folder or one
            // of its parents.
            if ((e->mask & IN_ISDIR) && (e->mask & (IN_CREATE | IN_MOVED_TO)) && !missing_.empty()) appeared = true;
            if (e->len == 0) continue;
            for (const std::string& folder : watched->second) {
                const std::string path = (folder == "/" ? "" : folder) + "/" + e->name;
                // In a folder watched whole every name counts; elsewhere only the exact watched
                // files do.
                if (files_.count(path) || whole_folders_.count(folder)) changed.insert(path);
            }
        }
    }
    if (overflowed) {
        // What was dropped is unknown: everything counts as changed, and every watch is
        // checked against the folder its name now stands for.
        notes_.push_back("changes came faster than they could be followed; everything is read again");
        for (const std::string& f : files_) changed.insert(f);
        for (const std::string& f : whole_folders_) changed.insert(f);
        const std::map<std::string, int> watched = watch_of_;
        for (const auto& [folder, wd] : watched) {
            // Getting the same descriptor back means the name still leads to the same folder; a
            // different one means the name now stands for another folder.
            const int now = inotify_add_watch(fd_, folder.c_str(), kEvents | IN_ONLYDIR);
            if (now == wd) continue;
            auto old = folders_of_watch_.find(wd);
            old->second.erase(folder);
            if (old->second.empty()) {
                inotify_rm_watch(fd_, wd);
                folders_of_watch_.erase(old);
            }
            watch_of_.erase(folder);
            // A name that no longer resolves stays unwatched until sync waits for it through a
            // parent.
            if (now >= 0) {
                watch_of_[folder] = now;
                folders_of_watch_[now].insert(folder);
            }
        }
    }
    if (overflowed || lost || appeared) {
        const std::set<std::string> missing_before = missing_;
        std::set<std::string> back;
        if (!sync(&back)) notes_.push_back(error_);
        for (const std::string& folder : back) all_of(folder, changed);
        for (const std::string& folder : missing_)
            if (!missing_before.count(folder))
                notes_.push_back("the folder \"" + folder + "\" is gone; its files are read again when it is back");
        for (const std::string& folder : back)
            notes_.push_back("the folder \"" + folder + "\" is back");
    }
    return any;
}

// With quiet 200 and longest 1000, writes every 100 ms end the collection 1000 ms after the first
// change.
std::vector<std::string> FileWatcher::wait(int timeout_ms, int quiet_ms, int longest_ms) {
    std::set<std::string> changed;
    if (fd_ < 0) return {};
    const int64_t until = now_ms() + timeout_ms;
    // Until the first change to a watched file: events for others are dropped.
    while (changed.empty()) {
        const int64_t left = until - now_ms();
        if (left <= 0) return {};
        const int r = poll_for(int(left));
        // A wake in either loop returns empty, dropping whatever was collected.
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

// A failed write to a full pipe loses nothing, since the unread bytes already wake the poll.
void FileWatcher::wake() {
    if (wake_[1] >= 0) {
        const char c = 1;
        [[maybe_unused]] ssize_t n = write(wake_[1], &c, 1);
    }
}

}  // namespace platform
