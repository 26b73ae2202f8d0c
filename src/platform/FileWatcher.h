#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

namespace platform {

// Tells when files change, through the kernel's notifications (inotify on Linux). It
// watches the folders that hold the files rather than the files, since editors save by
// writing a new file and renaming it over the old one, which a watch on the old file
// would never see. Not thread-safe: one thread calls wait; any thread may call wake.
class FileWatcher {
public:
    FileWatcher();
    ~FileWatcher();
    FileWatcher(const FileWatcher&) = delete;
    FileWatcher& operator=(const FileWatcher&) = delete;

    // False (with the reason in error()) when the system gives no notifications.
    bool ok() const { return fd_ >= 0; }
    const std::string& error() const { return error_; }

    // Watches exactly these files, and every file in these folders (absolute paths),
    // instead of what was watched before. False when a folder cannot be watched (the
    // rest are watched); error() says which.
    bool watch(const std::vector<std::string>& files, const std::vector<std::string>& folders);

    // Waits up to `timeout_ms` for a change to a watched file; then goes on collecting
    // until `quiet_ms` pass without another (at most `longest_ms` in all), so that the
    // burst of writes, renames and attribute changes of one save is one answer. The
    // changed paths, sorted; empty on a timeout or after wake.
    std::vector<std::string> wait(int timeout_ms, int quiet_ms, int longest_ms);

    // Ends a wait in progress (or the next one) at once.
    void wake();

private:
    // Reads the pending events into `changed`; false when none could be read.
    bool read_events(std::set<std::string>& changed);
    // Blocks until an event or a wake comes, up to timeout_ms; 1 event, 0 timeout, -1 woken.
    int poll_for(int timeout_ms);

    int fd_ = -1;
    int wake_[2] = {-1, -1};
    std::string error_;
    std::map<int, std::string> folders_by_watch_;
    std::set<std::string> files_;
    std::set<std::string> whole_folders_;
};

}  // namespace platform
