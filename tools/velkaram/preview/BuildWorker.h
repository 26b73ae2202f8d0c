#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace velkaram {

class Builder;
class SourceWatcher;
struct BuiltVersion;

// The thread that waits for saves, builds the source again and hands each result to
// the run loop, which takes them between two frames. Results hold documents whose
// device resources belong to the loop's thread: the loop frees them, never the worker.
class BuildWorker {
public:
    BuildWorker(Builder& builder, SourceWatcher& watcher) : builder_(builder), watcher_(watcher) {}
    // Stops the thread; results not taken go with the object.
    ~BuildWorker() { stop(); }
    BuildWorker(const BuildWorker&) = delete;
    BuildWorker& operator=(const BuildWorker&) = delete;

    // Starts the thread; `music` is the file the version playing plays, to tell when a
    // build changes it.
    void start(const std::string& music);
    // Ends the thread after the build in progress. Harmless when it is not running.
    void stop();

    // Imports keep a little process-wide state (the engine's pending texture slot)
    // that a swap's initialisation uses too: while the lock this answers is owned, no
    // build runs. It is not owned when a build is running now.
    std::unique_lock<std::mutex> try_hold() { return std::unique_lock<std::mutex>(building_, std::try_to_lock); }
    // The results built since the last call, oldest first.
    std::vector<std::unique_ptr<BuiltVersion>> take();
    // Frees the results not taken, on the caller's thread.
    void drop_pending();

private:
    void work();

    // How long the saves must be quiet before a build, and the longest wait for that.
    static constexpr int kQuietMs = 60;
    static constexpr int kLongestMs = 600;

    Builder& builder_;
    SourceWatcher& watcher_;
    std::string music_;  // the thread's once it runs
    std::thread thread_;
    std::atomic<bool> stopping_{false};
    std::mutex mutex_;  // guards pending_
    std::vector<std::unique_ptr<BuiltVersion>> pending_;
    std::mutex building_;  // held by the thread while it builds, by the loop while it swaps
};

}  // namespace velkaram
