/*
 * Draws a contact sheet: the demo is rendered at evenly spaced times, each frame is scaled into a
 * thumbnail, and the thumbnails are laid out in rows on a PNG, SVG or PDF canvas. Option parsing
 * fills ContactSheetOptions, and layout_contact_sheet turns those options into thumbnail, grid and
 * sheet sizes. write_contact_sheet checks the time rate, the range, the sheet size and the output
 * path, and opens the canvas, all before rendering starts. It copies the markers before recording,
 * because the run releases the document. It then records, with a frame sink that keeps only
 * thumbnails, and draws the title, thumbnails and captions last.
 */
#include "velkaram/ContactSheet.h"

#include <cairo.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>

#include "demosystem/FrameTimeC.h"
#include "model/DemoSceneC.h"
#include "model/TimeSpec.h"
#include "player/DemoPlayerC.h"
#include "player/RenderProgress.h"
#include "velkaram/PlotCanvas.h"
#include "velkaram/ToolCommand.h"

namespace velkaram {

namespace {

// Used when no --thumb width is given.
constexpr int kDefaultThumbWidth = 256;
// The upper bound for --columns.
constexpr int kMaxColumns = 100;
// The upper bound for each side given to --thumb.
constexpr int kMaxThumbSide = 4096;
// The sheet's largest side: a picture cairo and every viewer can hold.
constexpr int kMaxSheetSide = 32767;

// Deleter that lets a unique_ptr destroy cairo surfaces on every return path.
struct SurfaceRelease {
    void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
using Surface = std::unique_ptr<cairo_surface_t, SurfaceRelease>;

// time stays 0 until the progress callback fills it in for the frame.
struct Thumbnail {
    Surface picture;
    int32_t time = 0;
};

// Accepts only a whole decimal number from low to high. A null or empty string, trailing
// characters such as "12x", or overflow (errno set) returns false and leaves out unchanged.
bool parse_whole(const char* text, long low, long high, long& out) {
    if (!text || !*text) return false;
    errno = 0;
    char* end = nullptr;
    const long n = std::strtol(text, &end, 10);
    if (errno || *end || n < low || n > high) return false;
    out = n;
    return true;
}

// The frame, 8-bit RGB rows, as a cairo picture scaled into w x h (its shape kept, the
// rest left dark), with cairo's box filter so that every pixel of the frame counts.
Surface scaled_frame(const uint8_t* rgb, int32_t width, int32_t height, int w, int h) {
    Surface frame(cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height));
    // cairo wants a flush before its pixel data is written directly and mark_dirty after, which is
    // why the copy sits between the two.
    cairo_surface_flush(frame.get());
    unsigned char* data = cairo_image_surface_get_data(frame.get());
    const int stride = cairo_image_surface_get_stride(frame.get());
    for (int y = 0; y < height; ++y) {
        // Rows are addressed by cairo's stride, which can exceed width * 4, while source rows are
        // packed at width * 3 bytes.
        auto* row = reinterpret_cast<uint32_t*>(data + size_t(y) * size_t(stride));
        const uint8_t* src = rgb + size_t(y) * size_t(width) * 3;
        for (int x = 0; x < width; ++x)
            row[x] = (uint32_t(src[3 * x]) << 16) | (uint32_t(src[3 * x + 1]) << 8) | uint32_t(src[3 * x + 2]);
    }
    cairo_surface_mark_dirty(frame.get());
    Surface thumb(cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h));
    cairo_t* cr = cairo_create(thumb.get());
    // This dark fill is what shows beside or above the frame when its shape differs from the
    // thumbnail's.
    cairo_set_source_rgb(cr, 0.08, 0.08, 0.1);
    cairo_paint(cr);
    // The smaller ratio keeps the frame's shape. For a 640x480 frame in 256x144, min(0.4, 0.3)
    // gives 192x144 placed 32 pixels in from the left.
    const double scale = std::min(double(w) / width, double(h) / height);
    cairo_translate(cr, (w - width * scale) / 2, (h - height * scale) / 2);
    cairo_scale(cr, scale, scale);
    cairo_set_source_surface(cr, frame.get(), 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
    // Filling only the frame's rectangle leaves the dark bars untouched.
    cairo_rectangle(cr, 0, 0, width, height);
    cairo_fill(cr);
    cairo_destroy(cr);
    return thumb;
}

// Only the last path component is shown in the sheet's title.
std::string file_name_of(const std::string& path) { return std::filesystem::path(path).filename().string(); }

}  // namespace

// Tells the caller which option names parse_contact_sheet_option handles.
bool is_contact_sheet_option(const std::string& name) {
    return name == "--contact-sheet" || name == "--every" || name == "--columns" || name == "--thumb";
}

// A null value is treated as empty. On failure this returns false with error set, and options
// keeps its earlier values.
bool parse_contact_sheet_option(const std::string& name, const char* value, ContactSheetOptions& options,
                                std::string& error) {
    const std::string v = value ? value : "";
    long n = 0;
    if (name == "--contact-sheet") {
        if (v.empty()) {
            error = "--contact-sheet needs a file name";
            return false;
        }
        options.out = v;
    } else if (name == "--every") {
        std::string number = v;
        // One trailing 's' is allowed, so "2s" means 2 seconds.
        if (!number.empty() && number.back() == 's') number.pop_back();
        char* end = nullptr;
        errno = 0;
        // strtod is not called for an empty string. The || order below checks emptiness before end
        // is read.
        const double seconds = number.empty() ? 0 : std::strtod(number.c_str(), &end);
        // Besides strtod's checks, only digits and dots are accepted, which refuses signs,
        // exponents and the words strtod would also read. The value must be above 0 and at most
        // 86400.
        if (number.empty() || *end || errno || !(seconds > 0) || seconds > 86400 ||
            number.find_first_not_of("0123456789.") != std::string::npos) {
            error = "--every takes the seconds between thumbnails, a number above 0 (\"2\", \"0.5\"), not \"" + v + "\"";
            return false;
        }
        options.every = seconds;
    } else if (name == "--columns") {
        if (!parse_whole(value, 1, kMaxColumns, n)) {
            error = "--columns takes a whole number from 1 to " + std::to_string(kMaxColumns) + ", not \"" + v + "\"";
            return false;
        }
        options.columns = int(n);
    } else if (name == "--thumb") {
        // The text is split at the first x or X. For example, "320x180" gives 320 by 180, and each
        // side must be 16 to 4096.
        const size_t x = v.find_first_of("xX");
        long w = 0, h = 0;
        if (x == std::string::npos || !parse_whole(v.substr(0, x).c_str(), 16, kMaxThumbSide, w) ||
            !parse_whole(v.c_str() + x + 1, 16, kMaxThumbSide, h)) {
            error = "--thumb takes WIDTHxHEIGHT in pixels, each 16 to " + std::to_string(kMaxThumbSide) + ", not \"" +
                    v + "\"";
            return false;
        }
        options.thumb_width = int(w);
        options.thumb_height = int(h);
    } else {
        error = "unknown option \"" + name + "\"";
        return false;
    }
    return true;
}

// The help lines for these options, aligned to sit inside the render command's own help.
const char* contact_sheet_help() {
    return "  --contact-sheet OUT one picture (.png, .svg or .pdf) of thumbnails instead of\n"
           "                      frame files: a frame every --every seconds from --from,\n"
           "                      rendered as --out renders them and scaled down, in rows,\n"
           "                      each with its time and the marker it falls after. An\n"
           "                      existing OUT is refused unless --replace is given\n"
           "  --every SECONDS     seconds between thumbnails (default: 1, 2, 5, 10, 15, 30\n"
           "                      or 60, the first that gives at most 24 of them)\n"
           "  --columns N         thumbnails in a row (default 6)\n"
           "  --thumb WxH         a thumbnail's size in pixels (default 256 wide, as high\n"
           "                      as the frame's shape gives); frames keep their shape\n";
}

// Sizes the grid. With no --thumb height, a 256-wide thumbnail of a 640x480 frame is 192 high;
// std::max(1, frame_width) keeps a zero width from dividing by zero.
ContactSheetLayout layout_contact_sheet(const ContactSheetOptions& options, int frame_width, int frame_height,
                                        int frames) {
    ContactSheetLayout l;
    l.thumb_width = options.thumb_width > 0 ? options.thumb_width : kDefaultThumbWidth;
    // A shape-given height beyond any sheet is held just past the largest one: the
    // sheet is refused either way, and the side stays an int.
    const double shaped = std::round(double(l.thumb_width) * frame_height / std::max(1, frame_width));
    l.thumb_height = options.thumb_height > 0 ? options.thumb_height
                                              : int(std::clamp(shaped, 1.0, double(kMaxSheetSide) + 1));
    // There are never more columns than frames, and always at least one. For example, 3 frames
    // with --columns 6 give 3 columns, and 13 frames with 6 columns give 3 rows.
    l.columns = std::max(1, std::min(options.columns, std::max(frames, 1)));
    l.rows = std::max(1, int((int64_t(frames) + l.columns - 1) / l.columns));
    // Width and height are computed in int64_t so large grids cannot overflow before the side
    // check in write_contact_sheet.
    l.width = l.margin + int64_t(l.columns) * (int64_t(l.thumb_width) + l.margin);
    l.height = l.header + int64_t(l.rows) * (int64_t(l.thumb_height) + l.caption + l.margin);
    return l;
}

int write_contact_sheet(DemoPlayerC& demo, player::RenderOptions options, const ContactSheetOptions& sheet,
                        const std::string& document) {
    DemoSceneC* scene = demo.scene();
    // tps is ticks per second as FrameTimeC gives them for the scene's tempo, beat division and
    // grid. It turns seconds into ticks and back throughout.
    const double tps =
        FrameTimeC(scene->get_tempo(), scene->get_beat_division(), scene->get_grid_a()).to_ticks(1.0, 1.0);
    // The negated test also catches a NaN rate.
    if (!(tps > 0)) {
        std::fprintf(stderr, "velkaram render: the document's tempo and beat division give its time no rate\n");
        return 1;
    }
    std::string time_error;
    // Must run before options.from and options.to are read below.
    if (!player::resolve_render_times(options, *scene, time_error)) {
        std::fprintf(stderr, "velkaram render: %s\n", time_error.c_str());
        return 1;
    }
    // --to counts only when it falls before the scene's end.
    const int32_t end = options.has_to && options.to < scene->get_length() ? options.to : scene->get_length();
    if (options.from >= end) {
        std::fprintf(stderr, "velkaram render: no frame to render: the document ends at %d ticks\n",
                     int(scene->get_length()));
        return 1;
    }
    // With no --every, the first candidate giving at most 24 thumbnails is used. For example, 9000
    // ticks at tps 100 takes 90, 45 and then 18 thumbnails for 1, 2 and 5 s, so the step is 5 s.
    // When no candidate fits, the step is 60 s.
    double every = sheet.every;
    if (every <= 0) {
        every = 60;
        for (double s : {1.0, 2.0, 5.0, 10.0, 15.0, 30.0, 60.0})
            if (std::ceil((end - options.from) / (s * tps)) <= 24) {
                every = s;
                break;
            }
    }
    // The step is in ticks, and a step under one tick is refused as a usage error.
    options.step = every * tps;
    if (options.step < 1) {
        char text[96];
        std::snprintf(text, sizeof text, "--every %g is less than a tick of this document", every);
        return usage_error("render", text);
    }
    options.fps = 0;
    // The count is rounded up, capped by --frames when that is given, and held to a million so it
    // fits an int.
    double count = std::ceil((double(end) - double(options.from)) / options.step);
    if (options.frames > 0) count = std::min(count, double(options.frames));
    const int frames = int(std::min(count, 1e6));
    const int frame_width = options.width > 0 ? options.width : scene->get_width();
    const int frame_height = options.height > 0 ? options.height : scene->get_height();
    const ContactSheetLayout layout = layout_contact_sheet(sheet, frame_width, frame_height, frames);
    // An oversized sheet is refused before any frame is rendered.
    if (layout.width > kMaxSheetSide || layout.height > kMaxSheetSide) {
        std::fprintf(stderr,
                     "velkaram render: a sheet of %d thumbnails would be %lldx%lld pixels, more than %d; give a larger "
                     "--every, a smaller --thumb or --from/--to\n",
                     frames, (long long)layout.width, (long long)layout.height, kMaxSheetSide);
        return 1;
    }
    std::error_code ec;
    // symlink_status also counts a dangling link as existing, and ec keeps the check from
    // throwing.
    if (std::filesystem::exists(std::filesystem::symlink_status(sheet.out, ec)) && !options.replace) {
        std::fprintf(stderr,
                     "velkaram render: \"%s\" already exists; choose another name, or give --replace to replace it\n",
                     sheet.out.c_str());
        return 1;
    }
    PlotCanvas canvas;
    std::string error;
    // The canvas is opened before recording, so a bad output path fails before any rendering is
    // done.
    if (!canvas.open(sheet.out, int(layout.width), int(layout.height), error)) {
        std::fprintf(stderr, "velkaram render: %s\n", error.c_str());
        return 1;
    }

    // The run releases the document when it ends; what the captions need is kept.
    std::vector<DemoSceneC::Marker> markers;
    for (int m = 0; m < scene->marker_count(); ++m) markers.push_back(scene->marker_at(m));
    // Clearing the pointer keeps any later line from reading the released document.
    scene = nullptr;

    std::vector<Thumbnail> thumbs;
    player::FrameRecorder recorder(demo, options);
    // Each frame is scaled at once, so only thumbnails stay in memory. The time is filled in by
    // the progress callback.
    recorder.set_frame_sink([&](const uint8_t* rgb, int32_t width, int32_t height, std::string&) {
        thumbs.push_back(Thumbnail{scaled_frame(rgb, width, height, layout.thumb_width, layout.thumb_height), 0});
        return true;
    });
    player::RenderProgress progress("velkaram render", stderr, player::RenderProgress::stream_is_terminal(stderr));
    recorder.set_progress([&](int32_t index, int32_t total, int32_t time) {
        // The time is given to the newest thumbnail. The code takes the progress report for a
        // frame to come after the sink has received that frame.
        if (!thumbs.empty()) thumbs.back().time = time;
        progress.frame_written(index, total, time);
    });
    const int result = recorder.record();
    progress.finish();
    // On an interruption the canvas is not finished, so no sheet is written.
    if (recorder.interrupted()) {
        std::fprintf(stderr, "velkaram render: interrupted after %s; no contact sheet was written\n",
                     player::frame_count_text(recorder.frames_written()).c_str());
        return player::kInterruptedExitCode;
    }
    if (result != 0) {
        std::fprintf(stderr, "velkaram render: %s\n",
                     recorder.error().empty() ? "the document could not be played" : recorder.error().c_str());
        return 1;
    }

    cairo_t* cr = canvas.cr();
    cairo_set_source_rgb(cr, 0.12, 0.12, 0.14);
    cairo_paint(cr);
    cairo_set_source_rgb(cr, 0.95, 0.95, 0.97);
    plot_font(cr, 15, true);
    // The info text starts 14 pixels after the title's measured width.
    const double title_w = plot_text(cr, layout.margin, 26, file_name_of(document));
    plot_font(cr, 12);
    cairo_set_source_rgb(cr, 0.7, 0.7, 0.75);
    char info[200];
    std::snprintf(info, sizeof info, "%d frame%s of %dx%d, one every %g s from %s", int(thumbs.size()),
                  thumbs.size() == 1 ? "" : "s", frame_width, frame_height, every,
                  format_time_mss(options.from / tps).c_str());
    plot_text(cr, layout.margin + title_w + 14, 26, info);
    for (size_t i = 0; i < thumbs.size(); ++i) {
        // cell_x and cell_y place thumbnail i in row-major order.
        const int x = layout.cell_x(int(i)), y = layout.cell_y(int(i));
        cairo_set_source_surface(cr, thumbs[i].picture.get(), x, y);
        cairo_paint(cr);
        const int32_t t = thumbs[i].time;
        plot_font(cr, 12, true);
        cairo_set_source_rgb(cr, 0.95, 0.95, 0.97);
        const double w = plot_text(cr, x, y + layout.thumb_height + 17, format_time_mss(t / tps));
        plot_font(cr, 11);
        cairo_set_source_rgb(cr, 0.6, 0.6, 0.65);
        std::string detail = std::to_string(t);
        // The marker the frame falls after, which is how a demo's makers name its parts.
        const char* marker = nullptr;
        int32_t marker_time = INT32_MIN;
        // Finds the latest marker at or before t. Because the test is >=, the later of two markers
        // at the same time wins. With markers at 0 and 1000, a frame at 1500 takes the one at
        // 1000, and a frame at 999 takes the one at 0.
        for (const DemoSceneC::Marker& m : markers)
            if (m.time <= t && m.time >= marker_time) {
                marker_time = m.time;
                marker = m.name.c_str();
            }
        // A frame before every marker, or a marker with an empty name, adds only the tick count.
        if (marker && *marker) detail += "  " + std::string(marker);
        plot_text(cr, x + w + 8, y + layout.thumb_height + 17, detail);
    }
    // options.replace is passed on so finish can replace an existing file when --replace was
    // given.
    if (!canvas.finish(error, options.replace)) {
        std::fprintf(stderr, "velkaram render: %s\n", error.c_str());
        return 1;
    }
    std::fprintf(stderr, "velkaram render: wrote a contact sheet of %s to %s\n",
                 player::frame_count_text(int32_t(thumbs.size())).c_str(), sheet.out.c_str());
    return 0;
}

}  // namespace velkaram
