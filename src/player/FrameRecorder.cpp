#include "player/FrameRecorder.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "demosystem/FrameTimeC.h"
#include "demosystem/GraphicsDeviceC.h"
#include "model/DemoSceneC.h"
#include "platform/GLHeaders.h"
#include "platform/GLWindow.h"
#include "player/DemoPlayerC.h"
#include "player/PngWriter.h"

namespace player {

namespace {

// Larger windows than this are beyond what OpenGL implementations draw into.
constexpr long kMaxSide = 16384;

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
        if (!parse_whole(value, 0, INT32_MAX, number)) {
            error = n + " takes a time in ticks, 0 or more, not \"" + v + "\"";
            return false;
        }
        if (n == "--from") {
            options.from = int32_t(number);
        } else {
            options.to = int32_t(number);
            options.has_to = true;
        }
    } else if (n == "--size") {
        if (!parse_size(value, options.width, options.height)) {
            error = "--size takes WIDTHxHEIGHT in pixels (1 to 16384 each), not \"" + v + "\"";
            return false;
        }
    } else {
        error = "unknown option \"" + n + "\"";
        return false;
    }
    return true;
}

bool check_render_options(const RenderOptions& options, std::string& error) {
    if (options.fps <= 0) {
        error = "a render needs --fps";
        return false;
    }
    if (options.has_to && options.to <= options.from) {
        error = "--to must come after --from (" + std::to_string(options.to) + " <= " + std::to_string(options.from) +
                ")";
        return false;
    }
    return true;
}

const char* render_options_help() {
    return "  --fps N             frames per second of demo time (required)\n"
           "  --frames K          render at most K frames\n"
           "  --from T            the first frame's time in ticks (default 0)\n"
           "  --to T              no frame at or after T ticks (default: the demo's end)\n"
           "  --size WxH          window size in pixels (default: the demo's layout size;\n"
           "                      the layout is fitted into the window)\n";
}

std::string FrameRecorder::frame_file_name(int32_t index) {
    char name[32];
    std::snprintf(name, sizeof name, "frame_%05d.png", int(index));
    return name;
}

int FrameRecorder::record() {
    written_ = 0;
    total_ = 0;
    failed_ = false;
    error_.clear();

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
    if (!(ticks_per_second > 0.0)) {
        error_ = "the document's tempo and beat division give its time no rate";
        return -1;
    }
    const double step = ticks_per_second / double(options_.fps);
    const int32_t end = options_.has_to && options_.to < scene->get_length() ? options_.to : scene->get_length();
    if (options_.from >= end) {
        error_ = "no frame to render: the document ends at " + std::to_string(scene->get_length()) + " ticks";
        return -1;
    }
    double count = std::ceil((double(end) - double(options_.from)) / step);
    if (options_.frames > 0 && count > double(options_.frames)) count = double(options_.frames);
    total_ = count >= double(INT32_MAX) ? INT32_MAX : int32_t(count);

    std::error_code ec;
    std::filesystem::create_directories(options_.out_dir, ec);
    if (ec || !std::filesystem::is_directory(options_.out_dir)) {
        error_ = "cannot make the folder \"" + options_.out_dir + "\": " + (ec ? ec.message() : "not a folder");
        return -1;
    }

    // One call per loop pass; every pass that does not end the run draws a frame, so
    // the number of calls so far is the frame's index. A time past every document's end
    // ends the run without drawing.
    int32_t next = 0;
    const int32_t from = options_.from;
    player_.set_frame_clock([this, &next, from, step, end]() -> int32_t {
        if (failed_ || next >= total_) return INT32_MAX;
        const double t = double(from) + double(next) * step;
        const int32_t ticks = t >= double(INT32_MAX) ? INT32_MAX : int32_t(t);
        if (ticks >= end) return INT32_MAX;
        ++next;
        return ticks;
    });
    player_.set_frame_observer([this](GraphicsDeviceC& device, int32_t time) { write_frame(device, time); });
    player_.set_window_size(options_.width, options_.height);

    const int result = player_.run();

    player_.set_frame_clock(nullptr);
    player_.set_frame_observer(nullptr);
    player_.set_window_size(0, 0);
    if (failed_) return -1;
    return result;
}

void FrameRecorder::write_frame(GraphicsDeviceC& device, int32_t time) {
    if (failed_) return;
    platform::GLWindow* window = device.get_window();
    int width = 0, height = 0;
    if (window) window->client_size(width, height);
    if (width <= 0 || height <= 0) {
        failed_ = true;
        error_ = "the device has no window to read the frame from";
        return;
    }

    // The finished frame is still in the back buffer: the device presents it after this.
    const size_t stride = size_t(width) * 3;
    // Kept between frames: fresh buffers of a large frame cost more than reading it.
    std::vector<uint8_t>& pixels = pixels_;
    std::vector<uint8_t>& flipped = flipped_;
    pixels.resize(stride * size_t(height));
    flipped.resize(pixels.size());
    GLint alignment = 4, read_buffer = GL_BACK;
    glGetIntegerv(GL_PACK_ALIGNMENT, &alignment);
    glGetIntegerv(GL_READ_BUFFER, &read_buffer);
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
    glPixelStorei(GL_PACK_ALIGNMENT, alignment);
    glReadBuffer(GLenum(read_buffer));

    // OpenGL's rows run bottom-up; a picture file's top-down.
    for (int y = 0; y < height; ++y)
        std::memcpy(&flipped[size_t(height - 1 - y) * stride], &pixels[size_t(y) * stride], stride);

    const std::string path = (std::filesystem::path(options_.out_dir) / frame_file_name(written_)).string();
    std::string error;
    if (!write_png_rgb(path.c_str(), width, height, flipped.data(), stride, error)) {
        failed_ = true;
        error_ = "cannot write \"" + path + "\": " + error;
        return;
    }
    if (progress_) progress_(written_, total_, time);
    ++written_;
}

}  // namespace player
