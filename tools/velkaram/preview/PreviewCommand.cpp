#include "velkaram/PreviewCommand.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "demosystem/DeviceSetC.h"
#include "demosystem/FamilyIdentC.h"
#include "demosystem/GraphicsDeviceC.h"
#include "demosystem/GraphicsGuiDrawC.h"
#include "demosystem/RgbaC.h"
#include "document/DocumentLoaderC.h"
#include "document/LoadedDocument.h"
#include "image/DecodeCache.h"
#include "model/DemoLayerC.h"
#include "model/DemoSceneC.h"
#include "model/SceneClasses.h"
#include "model/TimeSpanC.h"
#include "model/TimeSpec.h"
#include "platform/BitmapFont.h"
#include "platform/Clock.h"
#include "platform/DisplayMode.h"
#include "platform/FileWatcher.h"
#include "platform/GLHeaders.h"
#include "platform/GLWindow.h"
#include "platform/Music.h"
#include "platform/Video.h"
#include "player/BuiltinClasses.h"
#include "player/DemoPlayerC.h"
#include "player/FrameRecorder.h"
#include "player/MusicClock.h"
#include "support/RuntimeException.h"
#include "ui/MessageBox.h"
#include "velkaram/Description.h"
#include "velkaram/ToolCommand.h"

namespace velkaram {

namespace fs = std::filesystem;
using json = nlohmann::ordered_json;

namespace {

const char kUsage[] =
    "Usage: velkaram preview SOURCE [--plugins DIR] [--from T] [--size WxH]\n"
    "                        [--windowed|--fullscreen] [--status]\n"
    "\n"
    "Plays SOURCE, a description (JSON, docs/velkaram-description.md, built in memory;\n"
    "nothing is written) or a demo document, in the player's window with its music,\n"
    "and keeps it current while you work: when SOURCE or a file it names (pictures,\n"
    "LightWave files, the music) is saved, the demo is built again beside the one\n"
    "playing and takes its place between two frames at the same demo time; the music\n"
    "plays on unless its own file changed. A mistake never stops the preview: the\n"
    "last good version plays on, and FILE:LINE: PATH: REASON shows over the picture\n"
    "and on stderr until a good build replaces it. At the end of the demo the last\n"
    "frame stays (paused); a seek or Home plays on. See docs/velkaram-preview.md.\n"
    "\n"
    "Keys:\n"
    "  Space               pause and resume (the music too)\n"
    "  Left, Right         seek one second back or on\n"
    "  Shift+Left, Right   seek one beat of the scene's tempo\n"
    "  Page Up, Page Down  jump to the previous or next marker\n"
    "  Home                back to the start\n"
    "  [  ]                set the loop's start or end at the current time\n"
    "  L                   loop on and off (the music loops with it)\n"
    "  Tab                 status line: time (m:ss.mmm), bar and beat, frame time,\n"
    "                      the layers active now\n"
    "  F                   full screen on and off\n"
    "  Esc                 quit\n"
    "\n"
    "Options:\n"
    "  --plugins DIR       the plugin folder (default: \"plugins\" beside SOURCE)\n"
    "  --from T            start at T: ticks (4096), seconds (12.5s), m:ss (0:48)\n"
    "                      or a marker's name\n"
    "  --size WxH          the window's size (default: the layout size)\n"
    "  --windowed          play in a window (the default)\n"
    "  --fullscreen        play full screen at the layout size (or --size)\n"
    "  --status            one JSON line per event on stdout (started, reloaded,\n"
    "                      error, seek, pause, loop, end, fullscreen, quit), for\n"
    "                      scripts and editors; docs/velkaram-preview.md\n"
    "  --help              show this text\n"
    "\n"
    "Exit codes: 0 after Esc or a close, 1 when SOURCE cannot be built or played\n"
    "the first time (or there is no display), 2 usage.\n";

int usage_error(const std::string& problem) { return velkaram::usage_error("preview", problem); }

double now_ms() { return double(platform::performance_counter()) * 1000.0 / double(platform::performance_frequency()); }

bool is_plain_file(const fs::path& path) {
    std::error_code ec;
    return fs::is_regular_file(path, ec);
}

bool read_file(const std::string& path, std::string& bytes, std::string& why) {
    if (!is_plain_file(path)) {
        std::error_code ec;
        why = fs::exists(path, ec) ? "not a regular file" : "No such file or directory";
        return false;
    }
    std::FILE* in = std::fopen(path.c_str(), "rb");
    if (!in) {
        why = std::strerror(errno);
        return false;
    }
    bytes.clear();
    char buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, in)) > 0) bytes.append(buffer, n);
    const bool bad = std::ferror(in);
    std::fclose(in);
    if (bad) why = "read error";
    return !bad;
}

bool is_document(const std::string& bytes) {
    return bytes.size() >= kDocumentSignatureLength &&
           !std::memcmp(bytes.data(), kDocumentSignature, kDocumentSignatureLength);
}

// The paths where the music a document names is looked for, as a render of SOURCE
// looks for it (SOURCE's folder, then the current one), absolute.
std::vector<std::string> music_paths(const std::string& name, const fs::path& folder) {
    std::vector<std::string> paths;
    for (const std::string& c : player::music_file_candidates(name, folder.string())) {
        std::error_code ec;
        paths.push_back(fs::absolute(c, ec).lexically_normal().string());
    }
    return paths;
}

// The first of those that is there; empty when none is.
std::string resolve_music(const std::string& name, const fs::path& folder) {
    for (const std::string& c : music_paths(name, folder))
        if (is_plain_file(c)) return c;
    return {};
}

std::string music_note(const std::string& name, const fs::path& folder) {
    std::string tried;
    for (const std::string& c : music_paths(name, folder)) tried += (tried.empty() ? "\"" : ", \"") + c + "\"";
    return "the music file \"" + name + "\" that the document names is not there (looked for " + tried +
           "); playing without it";
}

// One line on stdout per event, whole, from either thread.
class StatusLines {
public:
    explicit StatusLines(bool on) : on_(on) {}
    bool on() const { return on_; }
    void write(const json& line) {
        if (!on_) return;
        const std::string text = line.dump();
        std::lock_guard<std::mutex> lock(mutex_);
        std::fprintf(stdout, "%s\n", text.c_str());
        std::fflush(stdout);
    }

private:
    bool on_;
    std::mutex mutex_;
};

// A version of the source, built and loaded beside the one playing.
struct Built {
    bool ok = false;
    LoadedDocument document;
    DescriptionError error;  // when !ok: error.text() is the line to show
    std::string message;     // when !ok and the failure is not the description's
    NamedFiles named;
    bool named_ok = false;   // `named` is what the source names (it could be read)
    std::vector<std::string> boxes;  // raised while it was built and loaded: "caption: text"
    std::string music;       // the music file to play, resolved
    std::string music_note;  // when the document names music that is not there
    bool music_changed = false;
    double changed_at = 0.0;  // when the change was seen (the clock of now_ms)
    double build_ms = 0.0;  // all of it, reading and loading included
    double load_ms = 0.0;   // loading the built document
    double built_at = 0.0;
    uint64_t decoded = 0;     // pictures decoded by this build
    uint64_t from_cache = 0;  // pictures it took decoded from an earlier one
    uint64_t scenes_imported = 0;  // LightWave scenes its load imported
    uint64_t scenes_shared = 0;    // and those it shares with the version before
    std::vector<std::string> changed;

    std::string error_line() const { return message.empty() ? error.text() : message; }
};

struct PreviewOptions {
    std::string source;
    std::string plugins;
    bool plugins_given = false;
    std::optional<TimeSpec> from;
    int32_t width = 0, height = 0;
    bool fullscreen = false;
    bool status = false;
};

class Preview {
public:
    Preview(const PreviewOptions& options, DemoPlayerC& demo)
        : options_(options), demo_(demo), status_(options.status),
          source_(fs::absolute(options.source).lexically_normal()), folder_(source_.parent_path()) {}

    ~Preview() { stop_worker(); }

    // Builds and loads the first version into the player. 0, or the exit code after
    // the message.
    int load_first() {
        Built first;
        build(first);
        if (!first.ok) {
            std::fprintf(stderr, "%s\n", first.error_line().c_str());
            // A script that follows the status lines learns why, and that it is over.
            status_.write(error_status(first));
            status_.write({{"event", "quit"}});
            return 1;
        }
        named_ = first.named;
        music_ = first.music;
        first_music_ = first.music;
        take_notes(first);
        // The player's own roots take the version: load it again there, from the same
        // bytes, so that the first run is the player's ordinary one.
        if (demo_.load_document(bytes_.data(), uint32_t(bytes_.size())) != 0) {
            std::fprintf(stderr, "velkaram preview: %s: the document did not load\n", options_.source.c_str());
            return 1;
        }
        // The music found here, or none: the player is not to look for it again elsewhere.
        demo_.set_music_file(music_);
        vexcode::DecodeCache::sweep();
        if (options_.from) {
            std::string why;
            if (!resolve_time_spec(*options_.from, *demo_.scene(), from_ticks_, why))
                return usage_error("--from " + options_.from->text + ": " + why);
        }
        return 0;
    }

    // Plays until Esc or a close; the worker rebuilds in the background meanwhile.
    int run() {
        if (!watcher_.ok())
            std::fprintf(stderr, "velkaram preview: %s; the preview will not reload\n", watcher_.error().c_str());
        watch(named_);
        worker_ = std::thread([this] { work(); });
        demo_.set_hold_at_end(true);
        demo_.set_frame_hook([this](GraphicsDeviceC& d) { between_frames(d); });
        demo_.set_message_hook([this](const platform::WindowMessage& m, GraphicsDeviceC& d) { on_message(m, d); });
        demo_.set_overlay([this](GraphicsDeviceC& d, int32_t t) { draw_overlay(d, t); });
        demo_.set_frame_observer([this](GraphicsDeviceC&, int32_t t) { after_frame(t); });
        // Versions built but not swapped in may share device resources (an imported
        // scene) with the one playing: they go while its context is current, before the
        // run frees the document.
        demo_.set_end_hook([this](GraphicsDeviceC&) {
            stop_worker();
            std::lock_guard<std::mutex> lock(mutex_);
            pending_.clear();
        });
        const int result = demo_.run();
        stop_worker();
        status_.write({{"event", "quit"}});
        return result == 0 ? 0 : 1;
    }

private:
    // Builds the source as it is on disk now into `out`; `bytes_` keeps the document.
    void build(Built& out) {
        const double started = now_ms();
        const vexcode::DecodeCache::Counts before = vexcode::DecodeCache::counts();
        struct Tally {
            Built& out;
            vexcode::DecodeCache::Counts before;
            ~Tally() {
                const vexcode::DecodeCache::Counts after = vexcode::DecodeCache::counts();
                out.decoded = after.decodes - before.decodes;
                out.from_cache = after.hits - before.hits;
                out.scenes_imported = after.imports - before.imports;
                out.scenes_shared = after.reused - before.reused;
            }
        } tally{out, before};
        // Boxes raised here are this build's: the worker's go to the loop with it, which
        // shows them; none opens a window off the main thread.
        ui::ScopedMessageRecorder boxes(
            [&out](const ui::MessageRecord& r) { out.boxes.push_back(r.caption + ": " + r.text); },
            ui::RecorderScope::kThisThread);
        std::string text, why;
        out.ok = false;
        if (!read_file(source_.string(), text, why)) {
            out.message = options_.source + ": cannot read the file: " + why;
            return;
        }
        std::vector<uint8_t> bytes;
        try {
            if (is_document(text)) {
                bytes.assign(text.begin(), text.end());
            } else {
                // Whenever it parses, what it names is watched, built or not: a picture
                // it names that is not there yet brings the next build when it comes.
                out.named_ok = named_files_of_description(text, folder_.string(), out.named);
                out.named.files.push_back(source_.string());
                if (!build_description(demo_.factory(), text, options_.source, folder_.string(), bytes, out.error)) {
                    out.build_ms = now_ms() - started;
                    return;
                }
            }
            const double loading = now_ms();
            out.document = load_document_memory(demo_.factory(), bytes.data(), bytes.size());
            out.load_ms = now_ms() - loading;
        } catch (...) {
            out.message = options_.source + ": stopped: " + escaped_message(std::current_exception());
            for (const std::string& b : out.boxes) out.message += "; " + b;
            return;
        }
        if (!out.document.loaded()) {
            out.message = options_.source + ": the document did not load (result " +
                          std::to_string(out.document.result()) + ")";
            for (const LoadBox& b : out.document.boxes()) out.message += "; " + b.caption + ": " + b.text;
            for (const std::string& b : out.boxes) out.message += "; " + b;
            return;
        }
        const std::string& music_name = out.document.music();
        out.music = resolve_music(music_name, folder_);
        if (!music_name.empty() && out.music.empty()) out.music_note = music_note(music_name, folder_);
        if (is_document(text)) {
            out.named = NamedFiles{};
            out.named.music = out.music;
            out.named.files.push_back(source_.string());
            out.named_ok = true;
        }
        if (!music_name.empty())
            for (const std::string& c : music_paths(music_name, folder_)) out.named.files.push_back(c);
        out.build_ms = now_ms() - started;
        out.ok = true;
        bytes_ = std::move(bytes);
    }

    void watch(const NamedFiles& named) {
        if (!watcher_.ok()) return;
        if (!watcher_.watch(named.files, named.folders))
            std::fprintf(stderr, "velkaram preview: %s\n", watcher_.error().c_str());
    }

    // The watcher's own news (a folder gone or back, changes missed) for the user.
    void watcher_notes() {
        for (const std::string& note : watcher_.take_notes())
            std::fprintf(stderr, "velkaram preview: %s\n", note.c_str());
    }

    // What a good version has to say besides its picture: its boxes and a missing
    // music file, over the picture and on stderr (the music's note once, not on every
    // reload).
    void take_notes(const Built& b) {
        notes_.clear();
        for (const std::string& box : b.boxes) {
            std::fprintf(stderr, "velkaram preview: %s\n", box.c_str());
            notes_.push_back(box);
        }
        if (!b.music_note.empty()) {
            if (b.music_note != music_note_) std::fprintf(stderr, "velkaram preview: %s\n", b.music_note.c_str());
            notes_.push_back(b.music_note);
        }
        music_note_ = b.music_note;
    }

    // The status line of a version that did not build.
    static json error_status(const Built& b) {
        json line = {{"event", "error"}, {"message", b.error_line()}, {"build_ms", round3(b.build_ms)}};
        if (b.message.empty()) {
            line["file"] = b.error.file;
            line["line"] = b.error.line;
            line["path"] = b.error.path;
            line["reason"] = b.error.reason;
        }
        return line;
    }

    // The music keys of the started and reloaded lines.
    static void music_fields(json& line, const std::string& music, const std::string& note) {
        line["music"] = music.empty() ? json(nullptr) : json(music);
        if (!note.empty()) line["music_note"] = note;
    }

    // The worker: waits for saves, builds, and hands each result to the run loop.
    void work() {
        while (!stopping_) {
            std::vector<std::string> changed = watcher_.wait(500, kQuietMs, kLongestMs);
            watcher_notes();
            if (stopping_) break;
            if (changed.empty()) continue;
            auto next = std::make_unique<Built>();
            next->changed_at = now_ms() - kQuietMs;
            next->changed = changed;
            {
                std::lock_guard<std::mutex> building(building_);
                build(*next);
            }
            if (next->ok) {
                next->music_changed = next->music != music_;
                for (const std::string& c : changed) next->music_changed |= c == next->music;
                music_ = next->music;
                // Pictures this version no longer uses go; after a failed build they
                // stay, since the next good one most likely still needs them.
                vexcode::DecodeCache::sweep();
            }
            if (next->named_ok) watch(next->named);
            next->built_at = now_ms();
            std::lock_guard<std::mutex> lock(mutex_);
            // A newer result replaces one the loop has not taken yet; the old one is
            // freed by the loop, where its device resources may be.
            pending_.push_back(std::move(next));
        }
    }

    void stop_worker() {
        stopping_ = true;
        watcher_.wake();
        if (worker_.joinable()) worker_.join();
    }

    json time_fields(json line) {
        const double ms = demo_.music().time_ms();
        line["time"] = demo_.ticks_of_ms(ms);
        line["time_ms"] = std::round(ms * 1000.0) / 1000.0;
        platform::MusicStream* stream = demo_.music().stream();
        if (demo_.music().playing() && stream)
            line["music_ms"] = platform::music_stream_position_ms(stream);
        else
            line["music_ms"] = nullptr;
        return line;
    }

    void between_frames(GraphicsDeviceC& d) {
        const double now = now_ms();
        if (last_frame_at_ > 0.0) frame_ms_ = now - last_frame_at_;
        last_frame_at_ = now;
        if (!started_) {
            started_ = true;
            if (from_ticks_ > 0) demo_.seek(from_ticks_);
            json line{{"event", "started"},
                      {"format_version", 1},
                      {"source", options_.source},
                      {"length", demo_.scene()->get_length()}};
            music_fields(line, first_music_, music_note_);
            status_.write(time_fields(line));
        }
        if (demo_.music().loops_taken() != loops_seen_) {
            loops_seen_ = demo_.music().loops_taken();
            status_.write(time_fields({{"event", "seek"}, {"by", "loop"}}));
        }
        if (demo_.held_at_end() && !end_reported_) {
            end_reported_ = true;
            status_.write(time_fields({{"event", "end"}}));
        }
        if (!demo_.held_at_end()) end_reported_ = false;

        // Imports keep a little process-wide state (the engine's pending texture slot)
        // that a swap's initialisation uses too: no swap while a build runs. The built
        // version waits for the next frame instead.
        std::unique_lock<std::mutex> building(building_, std::try_to_lock);
        if (!building.owns_lock()) return;
        std::vector<std::unique_ptr<Built>> taken;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            taken.swap(pending_);
        }
        if (taken.empty()) return;
        // Only the newest counts; the music must reopen if any of them changed it.
        bool music_changed = false;
        for (const auto& b : taken) music_changed |= b->ok && b->music_changed;
        Built& next = *taken.back();
        if (!next.ok) {
            error_line_ = next.error_line();
            std::fprintf(stderr, "%s\n", error_line_.c_str());
            status_.write(error_status(next));
            d.activate();
            taken.clear();
            return;
        }
        const double swap_started = now_ms();
        if (!demo_.swap_document(next.document, d)) return;
        // Always the newest version's music (or none), never the name looked up again.
        demo_.set_music_file(next.music);
        if (music_changed) demo_.reopen_music();
        take_notes(next);
        // Taken before the builds go: `next` is one of them.
        json reload{{"event", "reloaded"},
                    {"build_ms", round3(next.build_ms)},
                    {"load_ms", round3(next.load_ms)},
                    {"wait_ms", round3(swap_started - next.built_at)},
                    {"music_reopened", music_changed},
                    {"decoded", next.decoded},
                    {"from_cache", next.from_cache},
                    {"scenes_imported", next.scenes_imported},
                    {"scenes_shared", next.scenes_shared}};
        music_fields(reload, next.music, next.music_note);
        if (!next.boxes.empty()) reload["boxes"] = next.boxes;
        const double changed_at = next.changed_at;
        // The old version goes now, with the device's context current.
        taken.clear();
        const double swapped = now_ms();
        if (!error_line_.empty()) std::fprintf(stderr, "velkaram preview: %s: built again without errors\n",
                                               options_.source.c_str());
        error_line_.clear();
        reload["swap_ms"] = round3(swapped - swap_started);
        reload_ = std::move(reload);
        reload_changed_at_ = changed_at;
        reload_swapped_at_ = swapped;
    }

    static double round3(double v) { return std::round(v * 1000.0) / 1000.0; }

    // After the first frame of a new version: the reload is seen.
    void after_frame(int32_t) {
        if (reload_.is_null()) return;
        json line = time_fields(reload_);
        line["first_frame_ms"] = round3(now_ms() - reload_swapped_at_);
        line["change_to_frame_ms"] = round3(now_ms() - reload_changed_at_);
        reload_ = nullptr;
        status_.write(line);
    }

    void seek_to(int32_t ticks, const char* by) {
        demo_.seek(std::max(ticks, 0));
        status_.write(time_fields({{"event", "seek"}, {"by", by}}));
    }

    void on_message(const platform::WindowMessage& m, GraphicsDeviceC& d) {
        if (m.kind != platform::WindowMessageKind::kKeyDown) return;
        DemoSceneC* scene = demo_.scene();
        if (!scene) return;
        const int32_t now = demo_.ticks_of_ms(demo_.music().time_ms());
        const double second = scene_ticks_per_second(*scene);
        const double beat = 256.0 * double(scene->get_beat_division());
        const bool shift = m.mods & platform::kModShift;
        switch (m.code) {
        case ' ':
            demo_.set_paused(!demo_.paused());
            status_.write(time_fields({{"event", "pause"}, {"paused", demo_.paused()}}));
            break;
        case platform::kKeyLeft:
            seek_to(int32_t(std::lround(double(now) - (shift ? beat : second))), shift ? "Shift+Left" : "Left");
            break;
        case platform::kKeyRight:
            seek_to(int32_t(std::lround(double(now) + (shift ? beat : second))), shift ? "Shift+Right" : "Right");
            break;
        case platform::kKeyHome: seek_to(0, "Home"); break;
        case platform::kKeyPageUp:
        case platform::kKeyPageDown: {
            // A little grace back, so that Page Up right after a jump to a marker goes
            // on to the one before instead of finding the same one again.
            const int32_t grace = int32_t(second / 4.0);
            std::optional<int32_t> target;
            for (int i = 0; i < scene->marker_count(); ++i) {
                const int32_t at = scene->marker_at(i).time;
                if (m.code == platform::kKeyPageUp ? at < now - grace && (!target || at > *target)
                                                   : at > now && (!target || at < *target))
                    target = at;
            }
            if (target) seek_to(*target, m.code == platform::kKeyPageUp ? "PageUp" : "PageDown");
            break;
        }
        case '[':
        case ']':
            (m.code == '[' ? loop_start_ : loop_end_) = now;
            // A loop whose start is no longer before its end is no loop.
            if (loop_on_) {
                loop_on_ = loop_start_ < loop_end_;
                demo_.set_loop(loop_on_ ? loop_start_ : 0, loop_on_ ? loop_end_ : 0);
            }
            loop_status();
            break;
        case 'l':
            loop_on_ = !loop_on_ && loop_start_ < loop_end_;
            demo_.set_loop(loop_on_ ? loop_start_ : 0, loop_on_ ? loop_end_ : 0);
            loop_status();
            break;
        case '\t': show_status_ = !show_status_; break;
        case 'f': toggle_fullscreen(d); break;
        default: break;
        }
    }

    void loop_status() {
        status_.write(time_fields({{"event", "loop"},
                                   {"on", loop_on_},
                                   {"start", loop_start_},
                                   {"end", loop_end_}}));
    }

    void toggle_fullscreen(GraphicsDeviceC& d) {
        bool ok;
        if (fullscreen_now()) {
            ok = d.set_windowed();
        } else {
            const int32_t w = options_.width ? options_.width : demo_.scene()->get_width();
            const int32_t h = options_.height ? options_.height : demo_.scene()->get_height();
            ok = d.set_fullscreen(w, h, platform::desktop_mode().bits_per_pixel);
        }
        status_.write({{"event", "fullscreen"}, {"on", fullscreen_now()}, {"changed", ok}});
        fullscreen_toggled_ = true;
    }

    bool fullscreen_now() {
        DeviceSetC* devices = demo_.device_set();
        DeviceIfaceC* first = devices ? devices->find_by_family(family::kGraphicsDevice) : nullptr;
        platform::GLWindow* w = first ? static_cast<GraphicsDeviceC*>(first)->get_window() : nullptr;
        return w && w->is_fullscreen();
    }

    std::string status_text(int32_t t) {
        DemoSceneC& scene = *demo_.scene();
        const double second = scene_ticks_per_second(scene);
        const int64_t beat_ticks = int64_t(256) * std::max(scene.get_beat_division(), 1);
        const int beats_per_bar = scene.get_grid_b() > 0 ? scene.get_grid_b() : 4;
        const int64_t beat = t / beat_ticks;
        char head[160];
        std::snprintf(head, sizeof head, "%s  bar %lld beat %lld  frame %.1f ms%s%s  layers:",
                      format_time_mss(second > 0 ? double(t) / second : 0.0).c_str(),
                      (long long)(beat / beats_per_bar + 1), (long long)(beat % beats_per_bar + 1), frame_ms_,
                      demo_.paused() ? "  paused" : "", loop_on_ ? "  loop" : "");
        std::string text = head;
        bool any = false;
        for (int l = 0; l < scene.layer_count(); ++l) {
            DemoLayerC* layer = scene.layer_at(l);
            TimeSpanC* span = layer ? layer->get_time_span() : nullptr;
            if (!span || !span->active_at(t)) continue;
            text += (any ? ", " : " ") + std::string(layer->get_name());
            any = true;
        }
        if (!any) text += " none";
        return text;
    }

    void draw_overlay(GraphicsDeviceC& d, int32_t t) {
        if (error_line_.empty() && notes_.empty() && !show_status_) return;
        DeviceIfaceC* iface = d.query_interface(family::kGuiDraw);
        if (!iface) return;
        auto* gui = static_cast<GraphicsGuiDrawC*>(iface);
        if (!font_tried_) {
            font_tried_ = true;
            font_ = platform::BitmapFont::open("Courier New", kFontPixels);
            if (font_) gui->set_font(font_.get());
        }
        gui->begin_gui();
        // The text is in window pixels, the drawing in layout units: one pixel is this
        // much of the layout, so that the lines fit whatever the window's size.
        const float layout_w = float(demo_.scene()->get_width()), top = float(demo_.scene()->get_height());
        int window_w = int(layout_w), window_h = int(top);
        if (platform::GLWindow* w = d.get_window()) w->client_size(window_w, window_h);
        const float px_x = window_w > 0 ? layout_w / float(window_w) : 1.0f;
        const float px_y = window_h > 0 ? top / float(window_h) : 1.0f;
        const float left = 4.0f * px_x;
        auto shadowed = [&](float x, float y, const std::string& text, const RgbaC& colour) {
            gui->set_color(RgbaC{0.0f, 0.0f, 0.0f, 1.0f});
            gui->draw_text(Vec2C{x + px_x, y - px_y}, text.c_str());
            gui->set_color(colour);
            gui->draw_text(Vec2C{x, y}, text.c_str());
        };
        // The mistake and the notes at the bottom, each line of them whole, over a dark
        // band that keeps them readable on any picture.
        struct Line {
            std::string text;
            RgbaC colour;
        };
        std::vector<Line> lines;
        const size_t columns = size_t(std::max(8, (window_w - 8) / kColumnPixels));
        for (const std::string& l : overlay_lines(error_line_, columns)) lines.push_back({l, RgbaC{1.0f, 0.35f, 0.3f, 1.0f}});
        for (const std::string& note : notes_)
            for (const std::string& l : overlay_lines(note, columns)) lines.push_back({l, RgbaC{1.0f, 0.8f, 0.3f, 1.0f}});
        if (!lines.empty()) {
            const float line_h = float(kFontPixels + 2) * px_y;
            const float band_top = (float(lines.size()) * line_h + 6.0f * px_y);
            glEnable(GL_BLEND);
            glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
            glColor4f(0.0f, 0.0f, 0.0f, 0.7f);
            glBegin(GL_QUADS);
            glVertex2f(0.0f, 0.0f);
            glVertex2f(layout_w, 0.0f);
            glVertex2f(layout_w, band_top);
            glVertex2f(0.0f, band_top);
            glEnd();
            glDisable(GL_BLEND);
            // The first line at the top of the band, the last at its bottom.
            float y = band_top - line_h;
            for (const Line& l : lines) {
                shadowed(left, y + 2.0f * px_y, l.text, l.colour);
                y -= line_h;
            }
        }
        if (show_status_)
            shadowed(left, top - float(kFontPixels + 2) * px_y, status_text(t), RgbaC{1.0f, 1.0f, 0.6f, 1.0f});
        gui->end_gui();
    }

    static constexpr int kQuietMs = 60;
    static constexpr int kLongestMs = 600;
    static constexpr int kFontPixels = 12;
    // A character's advance in the overlay's monospace font, rounded up.
    static constexpr int kColumnPixels = 8;

    const PreviewOptions& options_;
    DemoPlayerC& demo_;
    StatusLines status_;
    const fs::path source_;
    const fs::path folder_;
    std::vector<uint8_t> bytes_;
    NamedFiles named_;
    std::string music_;  // the worker's after the start
    std::string first_music_;
    int32_t from_ticks_ = 0;

    platform::FileWatcher watcher_;
    std::thread worker_;
    std::atomic<bool> stopping_{false};
    std::mutex mutex_;  // guards pending_
    std::vector<std::unique_ptr<Built>> pending_;
    std::mutex building_;  // held by the worker while it builds, by the loop while it swaps

    // The run loop's own.
    bool started_ = false;
    bool end_reported_ = false;
    int loops_seen_ = 0;
    std::string error_line_;
    std::vector<std::string> notes_;  // the playing version's boxes and music note
    std::string music_note_;
    json reload_;
    double reload_changed_at_ = 0.0;
    double reload_swapped_at_ = 0.0;
    double last_frame_at_ = 0.0;
    double frame_ms_ = 0.0;
    int32_t loop_start_ = 0, loop_end_ = 0;
    bool loop_on_ = false;
    bool show_status_ = false;
    bool fullscreen_toggled_ = false;
    bool font_tried_ = false;
    std::unique_ptr<platform::BitmapFont> font_;
};

// The player's boxes go to stderr (a build's own boxes go with its result instead): a
// preview must never wait for somebody to close a box.
class BoxesToStderr {
public:
    BoxesToStderr()
        : recorder_([](const ui::MessageRecord& r) { std::fprintf(stderr, "%s: %s\n", r.caption.c_str(), r.text.c_str()); }) {}

private:
    ui::ScopedMessageRecorder recorder_;
};

}  // namespace

bool named_files_of_description(const std::string& text, const std::string& folder, NamedFiles& named) {
    json root = json::parse(text, nullptr, false);
    if (root.is_discarded()) return false;
    const fs::path base(folder);
    auto resolved = [&](const std::string& name) { return (base / name).lexically_normal().string(); };
    std::vector<const json*> stack{&root};
    while (!stack.empty()) {
        const json* v = stack.back();
        stack.pop_back();
        if (v->is_array()) {
            for (const json& e : *v) stack.push_back(&e);
            continue;
        }
        if (!v->is_object()) continue;
        for (const char* key : {"file", "alpha_map", "chunks_file"}) {
            auto f = v->find(key);
            if (f == v->end() || !f->is_string() || f->get<std::string>().empty()) continue;
            named.files.push_back(resolved(f->get<std::string>()));
        }
        auto cls = v->find("class_name");
        auto file = v->find("file");
        if (cls != v->end() && cls->is_string() && file != v->end() && file->is_string() &&
            (*cls == "LW 3D Scene" || *cls == "Image-zoom"))
            named.folders.push_back(fs::path(resolved(file->get<std::string>())).parent_path().string());
        for (const auto& [key, value] : v->items())
            if (value.is_structured()) stack.push_back(&value);
    }
    if (root.is_object()) {
        auto m = root.find("music");
        if (m != root.end() && m->is_string() && !m->get<std::string>().empty()) {
            named.music = resolve_music(m->get<std::string>(), base);
            for (const std::string& c : music_paths(m->get<std::string>(), base)) named.files.push_back(c);
        }
    }
    return true;
}

std::vector<std::string> overlay_lines(const std::string& text, size_t columns) {
    std::vector<std::string> lines;
    if (columns == 0) columns = 1;
    size_t start = 0;
    while (start <= text.size() && !text.empty()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        for (char& c : line)
            if (c == '\t') c = ' ';
        // Broken at the last space that fits; a word longer than a line is cut.
        while (line.size() > columns) {
            size_t cut = line.rfind(' ', columns);
            const bool at_space = cut != std::string::npos && cut > 0;
            if (!at_space) cut = columns;
            lines.push_back(line.substr(0, cut));
            line.erase(0, at_space ? cut + 1 : cut);
        }
        lines.push_back(line);
        start = end + 1;
    }
    while (!lines.empty() && lines.back().empty()) lines.pop_back();
    return lines;
}

int run_preview_command(int argc, char** argv) {
    PreviewOptions o;
    bool windowed = false;
    for (ArgReader args(argc, argv); args.next();) {
        const std::string arg = args.is_option() ? args.name() : args.word();
        if (args.flag("--help") || args.flag("-h")) {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (args.flag("--status")) {
            o.status = true;
        } else if (args.flag("--windowed")) {
            if (o.fullscreen) return usage_error("--windowed and --fullscreen do not go together");
            windowed = true;
        } else if (args.flag("--fullscreen")) {
            if (windowed) return usage_error("--windowed and --fullscreen do not go together");
            o.fullscreen = true;
        } else if (args.option("--plugins") || args.option("--from") || args.option("--size")) {
            const char* value = args.value();
            if (!value || !*value) return usage_error(arg + " needs a value");
            std::string error;
            if (arg == "--plugins") {
                o.plugins = value;
                o.plugins_given = true;
            } else if (arg == "--from") {
                TimeSpec spec;
                if (!parse_time_spec(value, spec, error)) return usage_error("--from " + std::string(value) + ": " + error);
                o.from = spec;
            } else {
                player::RenderOptions size;
                if (!player::parse_render_option("--size", value, size, error)) return usage_error(error);
                o.width = size.width;
                o.height = size.height;
            }
        } else if (args.is_option()) {
            return usage_error("unknown option \"" + std::string(args.word()) + "\"");
        } else if (o.source.empty()) {
            o.source = arg;
        } else {
            return usage_error("one source at a time (\"" + o.source + "\" and \"" + arg + "\")");
        }
    }
    if (o.source.empty()) return usage_error("which description or document? (velkaram preview SOURCE)");
    std::error_code ec;
    if (o.plugins_given && !fs::is_directory(o.plugins, ec)) return usage_error("--plugins " + o.plugins + ": not a folder");
    if (!o.plugins_given) {
        const fs::path beside = fs::path(o.source).parent_path();
        o.plugins = (beside.empty() ? fs::path("plugins") : beside / "plugins").string();
    }
    std::string bytes, why;
    if (!read_file(o.source, bytes, why)) {
        std::fprintf(stderr, "velkaram preview: %s: cannot read the file: %s\n", o.source.c_str(), why.c_str());
        return 1;
    }
    std::string error;
    if (!platform::open_video(&error)) {
        std::fprintf(stderr, "velkaram preview: the preview needs a display: %s\n", error.c_str());
        return 1;
    }
    if (o.width > 0 && !player::check_render_size(o.width, o.height, error)) {
        std::fprintf(stderr, "velkaram preview: %s\n", error.c_str());
        return 1;
    }

    BoxesToStderr boxes;
    DemoPlayerC demo;
    player::register_builtin_classes(demo.factory());
    if (fs::is_directory(o.plugins, ec)) demo.load_plugins(o.plugins.c_str());
    demo.init(nullptr, o.fullscreen);
    if (o.width > 0) {
        demo.set_window_size(o.width, o.height);
        demo.set_resolution(o.width, o.height);
    }
    // Reloads decode only the pictures whose bytes changed; the cache lives as long as
    // this command and is the preview's alone.
    vexcode::DecodeCache::setEnabled(true);
    struct CacheOff {
        ~CacheOff() { vexcode::DecodeCache::setEnabled(false); }
    } cache_off;
    Preview preview(o, demo);
    if (const int failed = preview.load_first()) return failed;
    return preview.run();
}

}  // namespace velkaram
