/*
 * Hands the worker's newest build to the player between frames and reports it. between_frames
 * takes the finished builds only while it can hold the worker's lock, then swaps in the last one
 * or shows its error. It keeps the reloaded status line in reload_ until after_frame adds
 * first-frame timings and writes it once. draw_failed and take_notes feed the overlay and stderr,
 * and draw_failed says a repeated error only once.
 */
#include "velkaram/VersionSwap.h"

#include <cstdio>
#include <memory>
#include <mutex>
#include <vector>

#include "demosystem/GraphicsDeviceC.h"
#include "player/DemoPlayerC.h"
#include "player/Startup.h"
#include "support/RuntimeException.h"
#include "velkaram/BuildWorker.h"
#include "velkaram/BuiltVersion.h"
#include "velkaram/PreviewOverlay.h"

namespace velkaram {

// Rethrowing is how the message is picked by type: the runtime exception's own message, a standard
// exception's what(), or the player's fixed text for anything else.
std::string draw_failure_text(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const vexcode::RuntimeException& e) {
        return e.message();
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return player::kUnknownExceptionText;
    }
}

void VersionSwap::take_notes(const BuiltVersion& b) {
    std::vector<std::string> notes;
    for (const std::string& box : b.boxes) {
        std::fprintf(stderr, "velkaram preview: %s\n", box.c_str());
        notes.push_back(box);
    }
    if (!b.music_note.empty()) {
        // The music note reaches stderr only when it differs from the last version's note, but it
        // goes on the overlay every time.
        if (b.music_note != music_note_) std::fprintf(stderr, "velkaram preview: %s\n", b.music_note.c_str());
        notes.push_back(b.music_note);
    }
    music_note_ = b.music_note;
    overlay_.set_notes(std::move(notes));
}

void VersionSwap::between_frames(GraphicsDeviceC& d) {
    // No swap while a build runs: the built version waits for the next frame instead.
    std::unique_lock<std::mutex> building = worker_.try_hold();
    // While a build holds the lock, the built versions stay queued in the worker and the next
    // frame tries again.
    if (!building.owns_lock()) return;
    std::vector<std::unique_ptr<BuiltVersion>> taken = worker_.take();
    if (taken.empty()) return;
    // Only the newest counts; the music must reopen if any of them changed it.
    bool music_changed = false;
    // This is OR-ed over every taken build, so an older good build that changed the music still
    // forces the reopen even though it is dropped. A failed build never counts.
    for (const auto& b : taken) music_changed |= b->ok && b->music_changed;
    BuiltVersion& next = *taken.back();
    // The playing version stays. d.activate() makes the device's context current before clear()
    // releases the taken builds.
    if (!next.ok) {
        overlay_.set_error_line(next.error_line());
        std::fprintf(stderr, "%s\n", overlay_.error_line().c_str());
        status_.write(StatusLines::error_status(next));
        d.activate();
        taken.clear();
        return;
    }
    const double swap_started = now_ms();
    // If the player refuses the swap, returning destroys the taken builds, and nothing is counted
    // or reported.
    if (!demo_.swap_document(next.document, d)) return;
    ++swaps_;
    // Always the newest version's music (or none), never the name looked up again.
    demo_.set_music_file(next.music);
    if (music_changed) demo_.reopen_music();
    take_notes(next);
    // Taken before the builds go: `next` is one of them.
    json reload{{"event", "reloaded"},
                {"build_ms", StatusLines::round3(next.build_ms)},
                {"load_ms", StatusLines::round3(next.load_ms)},
                {"wait_ms", StatusLines::round3(swap_started - next.built_at)},
                {"music_reopened", music_changed},
                {"decoded", next.decoded},
                {"from_cache", next.from_cache},
                {"scenes_imported", next.scenes_imported},
                {"scenes_shared", next.scenes_shared}};
    StatusLines::music_fields(reload, next.music, next.music_note);
    if (!next.boxes.empty()) reload["boxes"] = next.boxes;
    // Copied out because the clear() below destroys `next`.
    const double changed_at = next.changed_at;
    // The old version goes now, with the device's context current.
    taken.clear();
    const double swapped = now_ms();
    // A build or draw error still on the overlay gets a recovery line on stderr before it is
    // cleared.
    if (!overlay_.error_line().empty())
        std::fprintf(stderr, "velkaram preview: %s: built again without errors\n", source_.c_str());
    overlay_.set_error_line({});
    // swap_ms covers the player's swap and the release of the taken builds.
    reload["swap_ms"] = StatusLines::round3(swapped - swap_started);
    reload_ = std::move(reload);
    reload_changed_at_ = changed_at;
    reload_swapped_at_ = swapped;
}

void VersionSwap::draw_failed(const std::exception_ptr& failure) {
    std::string line = draw_failure_text(failure);
    // An effect that throws on every frame says so once.
    if (line == overlay_.error_line()) return;
    std::fprintf(stderr, "%s\n", line.c_str());
    json status{{"event", "error"}, {"message", line}, {"draw", true}};
    status_.write(status_.time_fields(std::move(status)));
    overlay_.set_error_line(std::move(line));
}

void VersionSwap::after_frame() {
    // Only the first frame after a swap writes the line. Setting reload_ to null below makes later
    // frames skip.
    if (reload_.is_null()) return;
    json line = status_.time_fields(reload_);
    // first_frame_ms is measured from the end of the swap, and change_to_frame_ms from the build's
    // changed_at, both at the moment this frame ends.
    line["first_frame_ms"] = StatusLines::round3(now_ms() - reload_swapped_at_);
    line["change_to_frame_ms"] = StatusLines::round3(now_ms() - reload_changed_at_);
    reload_ = nullptr;
    status_.write(line);
}

}  // namespace velkaram
