/*
 * Drives a fixed-step render of a loaded document. The free functions parse and check the
 * command-line render options, and record() resolves their times against the scene, counts the
 * frames of the render and of its shard, and clears stale frame files from the output folder. It
 * then installs a frame clock and a frame observer on the player and runs the player's ordinary
 * loop: each clock call hands out the next frame's time, and each drawn frame comes back to
 * write_frame, which reads the back buffer and writes a PNG or passes it to a sink. The clock and
 * observer are removed once the run returns.
 */
#include "player/FrameRecorder.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "demosystem/FixedFrameRate.h"
#include "demosystem/FrameTimeC.h"
#include "demosystem/GraphicsDeviceC.h"
#include "model/DemoSceneC.h"
#include "platform/GLContext.h"
#include "platform/GLHeaders.h"
#include "platform/GLWindow.h"
#include "player/DemoPlayerC.h"
#include "player/PngWriter.h"
#include "support/OutputFile.h"

namespace player {

namespace {

// What --size reads at most; check_render_size holds it to what OpenGL can draw.
constexpr long kMaxSide = 1000000;

// Set by SIGINT or SIGTERM while a render runs; read between frames.
volatile std::sig_atomic_t g_stop_signal = 0;

// The first SIGINT or SIGTERM only records which signal came, so the clock can stop after the
// frame in progress. A later one, while the flag is still set, restores the default action and
// raises the signal again.
void on_stop_signal(int signal) {
    if (!g_stop_signal) {
        g_stop_signal = signal;
        return;
    }
    // A second signal ends the process the ordinary way, but leaves no temporary file
    // of an output in progress behind.
    vexcode::remove_pending_outputs();
    ::signal(signal, SIG_DFL);
    ::raise(signal);
}

// Routes SIGINT and SIGTERM to the flag for as long as it lives; a second one ends
// the process.
class StopSignals {
public:
    // Clears the flag of any earlier run and saves the previous handlers, so the destructor can
    // put them back when record()'s run scope ends.
    StopSignals() {
        g_stop_signal = 0;
        struct sigaction action {};
        action.sa_handler = on_stop_signal;
        sigemptyset(&action.sa_mask);
        // SA_RESTART lets system calls that the signal interrupts resume rather than fail with
        // EINTR in the middle of a frame.
        action.sa_flags = SA_RESTART;
        sigaction(SIGINT, &action, &old_int_);
        sigaction(SIGTERM, &action, &old_term_);
    }
    ~StopSignals() {
        sigaction(SIGINT, &old_int_, nullptr);
        sigaction(SIGTERM, &old_term_, nullptr);
    }
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

private:
    struct sigaction old_int_ {};
    struct sigaction old_term_ {};
};

}  // namespace

// The flag is not cleared when a run ends, so this still reports the signal after record() has
// returned.
int FrameRecorder::stop_signal() { return g_stop_signal; }

namespace {

// Accepts frame_, at least one digit and .png, with any number of digits: frame_7.png and
// frame_123456.png pass, frame_.png and frame_1a.png do not.
bool is_frame_file_name(const std::string& name) {
    const std::string head = "frame_", tail = ".png";
    if (name.size() <= head.size() + tail.size() || name.compare(0, head.size(), head) != 0 ||
        name.compare(name.size() - tail.size(), tail.size(), tail) != 0)
        return false;
    for (size_t i = head.size(); i < name.size() - tail.size(); ++i)
        if (name[i] < '0' || name[i] > '9') return false;
    return true;
}

// "frame_00000.png, frame_00001.png and 10 more"
std::string list_some(const std::vector<std::string>& names) {
    std::string out;
    const size_t shown = std::min<size_t>(names.size(), 3);
    for (size_t i = 0; i < shown; ++i) out += (i ? ", " : "") + names[i];
    if (names.size() > shown) out += " and " + std::to_string(names.size() - shown) + " more";
    return out;
}

// The number in a name is_frame_file_name accepts, or -1 when it is too large for a
// frame number.
int64_t frame_file_index(const std::string& name) {
    // Starts after the six characters of frame_ and stops before the four of .png, so it relies on
    // is_frame_file_name having accepted the name. The check inside the loop stops the value
    // before it can overflow.
    int64_t n = 0;
    for (size_t i = 6; i < name.size() - 4; ++i) {
        n = n * 10 + (name[i] - '0');
        if (n > INT32_MAX) return -1;
    }
    return n;
}

// Whole base-10 numbers in [low, high]. errno catches values strtol cannot hold, and *end rejects
// anything after the digits, so "12" passes but "12.5", "12px" and "" do not.
bool parse_whole(const char* text, long low, long high, long& out) {
    if (!text || !*text) return false;
    errno = 0;
    char* end = nullptr;
    long n = std::strtol(text, &end, 10);
    if (errno || *end || n < low || n > high) return false;
    out = n;
    return true;
}

bool parse_size(const char* text, int32_t& width, int32_t& height) {
    // Splits at the first x or X: "1920x1080" gives "1920" and "1080", while "x1080" leaves an
    // empty width, which parse_whole refuses.
    const char* x = text ? std::strpbrk(text, "xX") : nullptr;
    if (!x) return false;
    std::string w(text, x);
    long wv = 0, hv = 0;
    if (!parse_whole(w.c_str(), 1, kMaxSide, wv) || !parse_whole(x + 1, 1, kMaxSide, hv)) return false;
    width = int32_t(wv);
    height = int32_t(hv);
    return true;
}

}  // namespace

bool is_render_option(const char* name) {
    for (const char* o : {"--fps", "--frames", "--from", "--to", "--size"})
        if (!std::strcmp(name, o)) return true;
    return false;
}

// Sets only the fields of the option named, so a later option of the same name overwrites an
// earlier one.
bool parse_render_option(const char* name, const char* value, RenderOptions& options, std::string& error) {
    const std::string n = name;
    const std::string v = value ? value : "";
    long number = 0;
    if (n == "--fps") {
        if (!parse_whole(value, 1, INT32_MAX, number)) {
            error = "--fps takes a whole number of frames per second, 1 or more, not \"" + v + "\"";
            return false;
        }
        options.fps = int32_t(number);
    } else if (n == "--frames") {
        if (!parse_whole(value, 1, INT32_MAX, number)) {
            error = "--frames takes a whole number, 1 or more, not \"" + v + "\"";
            return false;
        }
        options.frames = int32_t(number);
    } else if (n == "--from" || n == "--to") {
        TimeSpec spec;
        std::string why;
        if (!parse_time_spec(value, spec, why)) {
            error = n + ": " + why;
            return false;
        }
        // Negative times are refused here for each kind. A marker name can only be checked once
        // the document is known.
        if ((spec.kind == TimeSpec::Kind::Ticks && spec.ticks < 0) ||
            (spec.kind == TimeSpec::Kind::Seconds && spec.seconds < 0.0) ||
            (spec.kind == TimeSpec::Kind::Beats && spec.beats < 0.0)) {
            error = n + " takes a time of 0 or more, not \"" + v + "\"";
            return false;
        }
        // Ticks need no document; they are known (and checked) at once.
        const int32_t ticks = spec.kind == TimeSpec::Kind::Ticks ? int32_t(spec.ticks) : 0;
        // For a time not in ticks, from and to stay 0 until resolve_render_times turns the spec
        // into ticks.
        if (n == "--from") {
            options.from_spec = spec;
            options.from = ticks;
        } else {
            options.to_spec = spec;
            options.to = ticks;
            options.has_to = true;
        }
    } else if (n == "--size") {
        if (!parse_size(value, options.width, options.height)) {
            error = "--size takes WIDTHxHEIGHT in pixels, not \"" + v + "\"";
            return false;
        }
    } else {
        error = "unknown option \"" + n + "\"";
        return false;
    }
    return true;
}

bool check_render_options(const RenderOptions& options, std::string& error) {
    // A positive step stands in for --fps, so contact sheets pass without a frame rate.
    if (options.fps <= 0 && !(options.step > 0.0)) {
        error = "a render needs --fps";
        return false;
    }
    // Only two tick times can be compared before the document is loaded. Any other pair is
    // compared by resolve_render_times.
    if (options.has_to && options.to_spec.kind == TimeSpec::Kind::Ticks &&
        options.from_spec.kind == TimeSpec::Kind::Ticks && options.to <= options.from) {
        error = "--to must come after --from (" + std::to_string(options.to) + " <= " + std::to_string(options.from) +
                ")";
        return false;
    }
    return true;
}

// Must run after the document is loaded, since seconds, m:ss and marker names need the scene to
// become ticks. Without --to, `to` is left as it is.
bool resolve_render_times(RenderOptions& options, const DemoSceneC& scene, std::string& error) {
    std::string why;
    if (!resolve_time_spec(options.from_spec, scene, options.from, why)) {
        error = "--from " + why;
        return false;
    }
    if (options.has_to && !resolve_time_spec(options.to_spec, scene, options.to, why)) {
        error = "--to " + why;
        return false;
    }
    // Checked on the resolved ticks, whatever kind of time --from was written in.
    if (options.from < 0) {
        error = "--from \"" + options.from_spec.text + "\" is before the document's start";
        return false;
    }
    if (options.has_to && options.to <= options.from) {
        error = "--to must come after --from (" + options.to_spec.text + " is " + std::to_string(options.to) +
                " ticks, " + options.from_spec.text + " is " + std::to_string(options.from) + " ticks)";
        return false;
    }
    return true;
}

namespace {

// Width and height are each checked against their own limit, and the message names both the asked
// size and the limit.
bool within_limits(int32_t width, int32_t height, int max_w, int max_h, std::string& error) {
    if (width > max_w || height > max_h) {
        error = "--size " + std::to_string(width) + "x" + std::to_string(height) +
                " is larger than this OpenGL implementation draws into (at most " + std::to_string(max_w) + "x" +
                std::to_string(max_h) + ")";
        return false;
    }
    return true;
}

}  // namespace

bool check_render_size(int32_t width, int32_t height, std::string& error) {
    int max_w = 0, max_h = 0;
    std::string why;
    if (!platform::GLContext::max_drawable_size(max_w, max_h, &why)) {
        error = "cannot ask OpenGL for its largest window: " + why;
        return false;
    }
    return within_limits(width, height, max_w, max_h, error);
}

// A folder that cannot be read, or does not exist, yields an empty list rather than an error,
// because ec ends the loop. An entry whose type cannot be read counts as not a plain file.
std::vector<std::string> existing_frame_files(const std::string& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        std::error_code type_ec;
        if (is_frame_file_name(name) && it->is_regular_file(type_ec)) names.push_back(name);
    }
    // This is a name sort, so frame_00002.png comes before frame_00010.png only while the numbers
    // share a width.
    std::sort(names.begin(), names.end());
    return names;
}

const char* render_options_help() {
    return "  --fps N             frames per second of demo time (required)\n"
           "  --frames K          render at most K frames\n"
           "  --from T            the first frame's time (default 0)\n"
           "  --to T              no frame at or after T (default: the demo's end)\n"
           "                      A time T is ticks (4096), seconds (12.5s), minutes and\n"
           "                      seconds (0:48.250) or the name of a marker\n"
           "  --size WxH          window size in pixels (default: the demo's layout size;\n"
           "                      the layout is fitted into the window); at most what the\n"
           "                      OpenGL implementation draws into\n";
}

void shard_frames(int32_t total, int32_t shard, int32_t count, int32_t& first, int32_t& end) {
    // Shard numbers out of range or an empty render give an empty range. The exception is no
    // sharding at all (count 0 or less), which gives the whole render [0, total).
    if (count <= 0 || shard <= 0 || shard > count || total <= 0) {
        first = 0;
        end = count <= 0 ? std::max(total, 0) : 0;
        return;
    }
    // The 64-bit products keep total x shard from overflowing. For total 10 and count 3, shard 1
    // is [0, 3), shard 2 is [3, 6) and shard 3 is [6, 10), so each end is the next shard's first.
    first = int32_t(int64_t(total) * (shard - 1) / count);
    end = int32_t(int64_t(total) * shard / count);
}

std::string FrameRecorder::frame_file_name(int32_t index) {
    char name[32];
    // Five digits at least. A larger index only widens the name, and the 32-byte buffer holds any
    // int.
    std::snprintf(name, sizeof name, "frame_%05d.png", int(index));
    return name;
}

int FrameRecorder::record() {
    // Resets every result of a previous record(), so the getters describe only this run even when
    // it returns early.
    written_ = 0;
    total_ = 0;
    first_ = 0;
    whole_total_ = 0;
    failed_ = false;
    interrupted_ = false;
    error_.clear();
    removed_.clear();

    std::string error;
    if (!check_render_options(options_, error)) {
        error_ = error;
        return -1;
    }
    DemoSceneC* scene = player_.scene();
    if (!scene) {
        error_ = "no document to render";
        return -1;
    }
    // Full screen would change the display mode and read a frame of another size.
    if (player_.fullscreen()) {
        error_ = "rendering needs a player initialised for a window, not full screen";
        return -1;
    }
    // The scene's rate, from the time base the run gives its effects.
    const double ticks_per_second =
        FrameTimeC(scene->get_tempo(), scene->get_beat_division(), scene->get_grid_a()).to_ticks(1.0, 1.0);
    // The test is written as !(x > 0) so that a NaN rate is refused along with zero and negative
    // ones.
    if (!(ticks_per_second > 0.0)) {
        error_ = "the document's tempo and beat division give its time no rate";
        return -1;
    }
    ticks_per_second_ = ticks_per_second;
    if (!resolve_render_times(options_, *scene, error)) {
        error_ = error;
        return -1;
    }
    // Ticks between frames. For example, at 2048 ticks per second and 25 fps the step is 81.92
    // ticks.
    const double step = options_.step > 0.0 ? options_.step : ticks_per_second / double(options_.fps);
    // The render stops at --to or at the document's length, whichever comes first.
    const int32_t end = options_.has_to && options_.to < scene->get_length() ? options_.to : scene->get_length();
    if (options_.from >= end) {
        error_ = "no frame to render: the document ends at " + std::to_string(scene->get_length()) + " ticks";
        return -1;
    }
    // Counts the frames whose times fall before end. For example, from 0, end 1000 and step 81.92
    // give ceil(12.21) = 13 frames, at 0 up to 983.04. --frames can only lower this.
    double count = std::ceil((double(end) - double(options_.from)) / step);
    if (options_.frames > 0 && count > double(options_.frames)) count = double(options_.frames);
    // Clamped because a small step over a long document can give more frames than int32 holds.
    whole_total_ = count >= double(INT32_MAX) ? INT32_MAX : int32_t(count);
    total_ = whole_total_;
    // With shards, total_ becomes this shard's share, while whole_total_ keeps the whole render's
    // count, which numbers the files.
    if (options_.shard_count > 0) {
        if (options_.shard < 1 || options_.shard > options_.shard_count) {
            error_ = "shard " + std::to_string(options_.shard) + " of " + std::to_string(options_.shard_count) +
                     " does not exist";
            return -1;
        }
        // Fewer frames than shards would leave some shard with an empty range.
        if (whole_total_ < options_.shard_count) {
            error_ = "the render has " + std::to_string(whole_total_) + " frame" + (whole_total_ == 1 ? "" : "s") +
                     ", too few for " + std::to_string(options_.shard_count) + " shards";
            return -1;
        }
        int32_t shard_end = 0;
        shard_frames(whole_total_, options_.shard, options_.shard_count, first_, shard_end);
        total_ = shard_end - first_;
    }

    // The size is held to OpenGL's limits by the context that draws, at the first
    // frame: a throwaway window only to ask would load the driver once more.
    limits_checked_ = false;

    // With a frame sink there are no files, so the folder is neither made nor checked.
    if (!sink_) {
        std::error_code ec;
        std::filesystem::create_directories(options_.out_dir, ec);
        if (ec || !std::filesystem::is_directory(options_.out_dir)) {
            error_ = "cannot make the folder \"" + options_.out_dir + "\": " + (ec ? ec.message() : "not a folder");
            return -1;
        }
        std::vector<std::string> earlier = existing_frame_files(options_.out_dir);
        if (options_.shard_count > 0) {
            // The other shards' frames belong to the same render.
            const int64_t own_first = first_, own_end = int64_t(first_) + total_;
            // The files kept for refusal or removal are this shard's own range, plus those whose
            // number lies past the whole render or is too large to read. Files in other shards'
            // ranges are dropped from the list and left on disk.
            std::erase_if(earlier, [&](const std::string& name) {
                const int64_t index = frame_file_index(name);
                return index >= 0 && index < whole_total_ && (index < own_first || index >= own_end);
            });
        }
        // Any leftover frame file fails the run before anything is drawn, unless replace was
        // given.
        if (!earlier.empty() && !options_.replace) {
            error_ = "the folder \"" + options_.out_dir + "\" already holds " + std::to_string(earlier.size()) +
                     " frame file" + (earlier.size() == 1 ? "" : "s") + " of another render (" + list_some(earlier) +
                     "); choose another folder, remove them, or give --replace to remove them first";
            return -1;
        }
        for (const std::string& name : earlier) {
            const std::filesystem::path path = std::filesystem::path(options_.out_dir) / name;
            // A false return with no error code means the file was already gone, which is not
            // treated as a failure.
            if (!std::filesystem::remove(path, ec) && ec) {
                error_ = "cannot remove \"" + path.string() + "\": " + ec.message();
                return -1;
            }
            removed_.push_back(name);
        }
    }

    // One call per loop pass; every pass that does not end the run draws a frame, so
    // the number of calls so far is the frame's index. A time past every document's end
    // ends the run without drawing.
    int32_t next = first_;
    const int32_t from = options_.from;
    const int32_t last = first_ + total_;
    // The clock captures next by reference, so it must not outlive record(). That is why it is
    // cleared right after the run.
    player_.transport().set_frame_clock([this, &next, from, step, end, last]() -> int32_t {
        // INT32_MAX ends the run: after a failed write, once the range's last frame has been
        // handed out, or on a stop signal.
        if (failed_ || next >= last) return INT32_MAX;
        // Asked between frames, so the frame before has been written whole.
        if (g_stop_signal) {
            interrupted_ = true;
            return INT32_MAX;
        }
        // Each time is computed from the start rather than by adding steps, so rounding does not
        // build up. The cast truncates, so 245.76 becomes tick 245.
        const double t = double(from) + double(next) * step;
        const int32_t ticks = t >= double(INT32_MAX) ? INT32_MAX : int32_t(t);
        // Checked besides last, so no frame is drawn at or after end.
        if (ticks >= end) return INT32_MAX;
        ++next;
        return ticks;
    });
    // write_frame reports failure only through failed_, and the clock reads that flag to end the
    // run after the frame that could not be written.
    player_.set_frame_observer([this](GraphicsDeviceC& device, int32_t time) { write_frame(device, time); });
    player_.set_window_size(options_.width, options_.height);

    // Frames a step apart in demo time: a contact sheet's step stands for its rate.
    const double rate = options_.step > 0.0 ? ticks_per_second_ / options_.step : double(options_.fps);
    // The scope undoes the fixed rate and the signal handlers together when run() returns, before
    // the clock is removed.
    int result = 0;
    {
        // For this run only, however it ends: a later run on the clock measures again.
        struct RateForTheRun {
            explicit RateForTheRun(double r) { set_fixed_frame_rate(r); }
            ~RateForTheRun() { set_fixed_frame_rate(0.0); }
        } rate_for_the_run(rate);
        StopSignals signals;
        result = player_.run();
    }

    // Clearing all three leaves the player as it was before the render, ready to play normally or
    // to record again.
    player_.transport().set_frame_clock(nullptr);
    player_.set_frame_observer(nullptr);
    player_.set_window_size(0, 0);
    // A failed write takes precedence over run()'s own result, and error_ holds the reason.
    if (failed_) return -1;
    return result;
}

void FrameRecorder::write_frame(GraphicsDeviceC& device, int32_t time) {
    if (failed_) return;
    platform::GLWindow* window = device.get_window();
    int width = 0, height = 0;
    if (window) window->client_size(width, height);
    // A missing window and a zero-sized client area are treated alike.
    if (width <= 0 || height <= 0) {
        failed_ = true;
        error_ = "the device has no window to read the frame from";
        return;
    }

    // Asked once per record(), on the first frame, while the context the device draws with is
    // current.
    if (!limits_checked_) {
        int max_w = 0, max_h = 0;
        std::string why;
        if (!platform::GLContext::current_max_drawable_size(max_w, max_h, &why)) {
            failed_ = true;
            error_ = "cannot ask OpenGL for its largest window: " + why;
            return;
        }
        const int32_t want_w = options_.width > 0 ? options_.width : width;
        const int32_t want_h = options_.height > 0 ? options_.height : height;
        // Both the asked size and the window's actual client size must fit. within_limits writes
        // the reason straight into error_.
        if (!within_limits(want_w, want_h, max_w, max_h, error_) ||
            !within_limits(width, height, max_w, max_h, error_)) {
            failed_ = true;
            return;
        }
        limits_checked_ = true;
    }

    // The finished frame is still in the back buffer: the device presents it after this.
    const size_t stride = size_t(width) * 3;
    // Kept between frames: fresh buffers of a large frame cost more than reading it.
    std::vector<uint8_t>& pixels = pixels_;
    pixels.resize(stride * size_t(height));
    // The current pack alignment and read buffer are saved here and restored after the read, so
    // the device's own GL state is unchanged.
    GLint alignment = 4, read_buffer = GL_BACK;
    glGetIntegerv(GL_PACK_ALIGNMENT, &alignment);
    glGetIntegerv(GL_READ_BUFFER, &read_buffer);
    glReadBuffer(GL_BACK);
    // Rows are packed with no padding. For example, a width of 1366 gives 4098-byte rows, which
    // alignment 4 would pad to 4100 and so write past a buffer sized stride x height.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
    glPixelStorei(GL_PACK_ALIGNMENT, alignment);
    glReadBuffer(GLenum(read_buffer));

    std::string error;
    if (sink_) {
        // OpenGL's rows run bottom-up; a video frame's top-down.
        std::vector<uint8_t>& flipped = flipped_;
        // Row y of the read goes to row height-1-y, so with height 3 the rows 0, 1, 2 land at 2,
        // 1, 0.
        flipped.resize(pixels.size());
        for (int y = 0; y < height; ++y)
            std::memcpy(&flipped[size_t(height - 1 - y) * stride], &pixels[size_t(y) * stride], stride);
        if (!sink_(flipped.data(), width, height, error)) {
            failed_ = true;
            error_ = error;
            return;
        }
        // progress gets this frame's index within the run before written_ counts it.
        if (progress_) progress_(written_, total_, time);
        ++written_;
        return;
    }
    // The file's rows are taken from the last one read upwards: no second copy.
    const std::string path = (std::filesystem::path(options_.out_dir) / frame_file_name(first_ + written_)).string();
    // The start pointer is the last row read, which is the top of the picture, and the negative
    // stride walks back towards the first row.
    if (!write_png_rgb(path.c_str(), width, height, pixels.data() + size_t(height - 1) * stride, -ptrdiff_t(stride),
                       error)) {
        failed_ = true;
        error_ = "cannot write \"" + path + "\": " + error;
        return;
    }
    // As for a sink, the index passed is counted from 0 within this run, not the whole render's
    // frame number.
    if (progress_) progress_(written_, total_, time);
    ++written_;
}

}  // namespace player
