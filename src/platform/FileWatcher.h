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
    // instead of what was watched before. One watch per folder, kept across calls, so
    // that a change already queued for a folder still watched is not lost. A folder that
    // does not exist (yet) is waited for through its nearest existing parent. False
    // when a folder cannot be watched at all (the rest are watched); error() says which.
    bool watch(const std::vector<std::string>& files, const std::vector<std::string>& folders);

    // What the watcher had to give up or take back on its own since the last call (a
    // watched folder deleted or replaced, a missed queue of changes), one line each;
    // for the user, since a reload may now come late or from a wider change.
    std::vector<std::string> take_notes();

    // Waits up to `timeout_ms` for a change to a watched file; then goes on collecting
    // until `quiet_ms` pass without another (at most `longest_ms` in all), so that the
    // burst of writes, renames and attribute changes of one save is one answer. The
    // changed paths, sorted; empty on a timeout or after wake. When the system dropped
    // changes (its queue ran over), every watched file and folder counts as changed; a
    // watched folder that goes away or comes back counts as a change to its files.
    std::vector<std::string> wait(int timeout_ms, int quiet_ms, int longest_ms);

    // Ends a wait in progress (or the next one) at once.
    void wake();

private:
    // Reads the pending events into `changed`; false when none could be read.
    bool read_events(std::set<std::string>& changed);
    // Blocks until an event or a wake comes, up to timeout_ms; 1 event, 0 timeout, -1 woken.
    int poll_for(int timeout_ms);
    // Brings the watches in line with wanted_: adds what is missing (or the nearest
    // parent of a folder that is not there), drops what is no longer needed. Folders
    // that are watched again after they were missing go into `back`.
    bool sync(std::set<std::string>* back);
    void forget_watch(int wd);
    // Every watched file in `folder` (or the folder itself when it is watched whole).
    void all_of(const std::string& folder, std::set<std::string>& changed) const;

    int fd_ = -1;
    int wake_[2] = {-1, -1};
    std::string error_;
    std::vector<std::string> notes_;
    std::set<std::string> files_;
    std::set<std::string> whole_folders_;
    std::set<std::string> wanted_;  // the folders of files_ and whole_folders_
    std::set<std::string> missing_;  // wanted folders without a watch of their own
    std::map<std::string, int> watch_of_;  // every folder watched, wanted or a stand-in parent
    std::map<int, std::set<std::string>> folders_of_watch_;
};

}  // namespace platform
