#include "velkaram/BuildWorker.h"

#include "velkaram/BuildCache.h"
#include "velkaram/Builder.h"
#include "velkaram/BuiltVersion.h"
#include "velkaram/SourceWatcher.h"

namespace velkaram {

void BuildWorker::start(const std::string& music) {
    music_ = music;
    thread_ = std::thread([this] { work(); });
}

void BuildWorker::stop() {
    stopping_ = true;
    watcher_.wake();
    if (thread_.joinable()) thread_.join();
}

std::vector<std::unique_ptr<BuiltVersion>> BuildWorker::take() {
    std::vector<std::unique_ptr<BuiltVersion>> taken;
    std::lock_guard<std::mutex> lock(mutex_);
    taken.swap(pending_);
    return taken;
}

void BuildWorker::drop_pending() {
    std::lock_guard<std::mutex> lock(mutex_);
    pending_.clear();
}

void BuildWorker::work() {
    while (!stopping_) {
        std::vector<std::string> changed = watcher_.wait(500, kQuietMs, kLongestMs);
        if (stopping_) break;
        if (changed.empty()) continue;
        auto next = std::make_unique<BuiltVersion>();
        next->changed_at = now_ms() - kQuietMs;
        next->changed = changed;
        {
            std::lock_guard<std::mutex> building(building_);
            builder_.build(*next);
        }
        if (next->ok) {
            next->music_changed = next->music != music_;
            for (const std::string& c : changed) next->music_changed |= c == next->music;
            music_ = next->music;
            // Pictures this version no longer uses go; after a failed build they
            // stay, since the next good one most likely still needs them.
            BuildCache::sweep();
        }
        if (next->named_ok) watcher_.watch(next->named);
        next->built_at = now_ms();
        std::lock_guard<std::mutex> lock(mutex_);
        // A newer result replaces one the loop has not taken yet; the old one is
        // freed by the loop, where its device resources may be.
        pending_.push_back(std::move(next));
    }
}

}  // namespace velkaram
