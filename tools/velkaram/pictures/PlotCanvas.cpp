/*
 * Turns one cairo drawing into a PNG, SVG or PDF file, and supplies the text and time-grid helpers
 * the plots draw with. A PlotCanvas is used as open, then drawing on cr(), then finish. open
 * checks the name and its folder, opens the output file and makes the surface. finish encodes or
 * flushes the surface into that file and then commits it under its name. SVG and PDF surfaces hand
 * their bytes to write_to_fd as cairo produces them, while the PNG image surface is encoded only
 * in finish. Every failure path goes through discard, which drops the context, the surface and the
 * pending output together.
 */
#include "velkaram/PlotCanvas.h"

#include <cairo-pdf.h>
#include <cairo-svg.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

#include "velkaram/InspectText.h"

namespace velkaram {

namespace {

// Folds only ASCII capitals, which is enough to compare extensions such as ".PNG"; other bytes
// pass unchanged.
std::string lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return s;
}

}  // namespace

// A canvas destroyed without finish drops its pending output the same way a failure does.
PlotCanvas::~PlotCanvas() { discard(); }

bool PlotCanvas::format_of(const std::string& path, Format& format) {
    // extension() includes the dot and is empty for a name without one, which falls through to
    // false.
    const std::string ext = lower(std::filesystem::path(path).extension().string());
    if (ext == ".png") format = Format::kPng;
    else if (ext == ".svg") format = Format::kSvg;
    else if (ext == ".pdf") format = Format::kPdf;
    else return false;
    return true;
}

// The stream callback for cairo. It loops until every byte is written, because write may take only
// part of a buffer, and it retries a write interrupted by a signal. A zero or failed write sets
// write_failed_, so finish can report the system's error text instead of cairo's.
cairo_status_t PlotCanvas::write_to_fd(void* closure, const unsigned char* data, unsigned int length) {
    auto* self = static_cast<PlotCanvas*>(closure);
    while (length > 0) {
        const ssize_t n = ::write(self->output_.fd(), data, length);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            self->write_failed_ = true;
            return CAIRO_STATUS_WRITE_ERROR;
        }
        data += n;
        length -= unsigned(n);
    }
    return CAIRO_STATUS_SUCCESS;
}

bool PlotCanvas::open(const std::string& path, int width, int height, std::string& error) {
    namespace fs = std::filesystem;
    // Clears any earlier drawing, so one canvas can be opened again.
    discard();
    if (!format_of(path, format_)) {
        error = "\"" + path + "\": the picture's name must end in .png, .svg or .pdf";
        return false;
    }
    std::error_code ec;
    const fs::path out = fs::absolute(path, ec);
    // A path that cannot be made absolute is refused with the same message as a folder.
    if (ec || fs::is_directory(out, ec)) {
        error = "\"" + path + "\" is a folder; name the picture file";
        return false;
    }
    if (!fs::is_directory(out.parent_path(), ec)) {
        error = "cannot write \"" + path + "\": its folder does not exist";
        return false;
    }
    // The output file is opened only once the name is known to be usable.
    if (!output_.open(out.string(), error)) return false;
    path_ = out.string();
    width_ = width;
    height_ = height;
    switch (format_) {
        case Format::kPng:
            // RGB24 has no alpha, so the white paint below becomes the picture's background.
            surface_ = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
            break;
        case Format::kSvg:
            surface_ = cairo_svg_surface_create_for_stream(write_to_fd, this, width, height);
            // The same size as the PNG in a browser, rather than points.
            cairo_svg_surface_set_document_unit(surface_, CAIRO_SVG_UNIT_PX);
            break;
        case Format::kPdf:
            surface_ = cairo_pdf_surface_create_for_stream(write_to_fd, this, width, height);
            break;
    }
    // On failure cairo returns an error surface rather than null, so its status is what tells.
    if (cairo_surface_status(surface_) != CAIRO_STATUS_SUCCESS) {
        error = std::string("cannot make the picture: ") + cairo_status_to_string(cairo_surface_status(surface_));
        discard();
        return false;
    }
    cr_ = cairo_create(surface_);
    cairo_set_source_rgb(cr_, 1, 1, 1);
    // Paints the whole page white; curves and text are then drawn over it.
    cairo_paint(cr_);
    return true;
}

bool PlotCanvas::finish(std::string& error, bool replace) {
    if (!cr_) {
        error = "nothing was drawn";
        return false;
    }
    // The context's status is read before the context is destroyed, because drawing errors are
    // kept on the context.
    cairo_status_t status = cairo_status(cr_);
    cairo_destroy(cr_);
    cr_ = nullptr;
    if (status == CAIRO_STATUS_SUCCESS && format_ == Format::kPng)
        status = cairo_surface_write_to_png_stream(surface_, write_to_fd, this);
    // Finishing flushes the remaining SVG or PDF bytes through write_to_fd, so the surface status
    // is read after it.
    cairo_surface_finish(surface_);
    if (status == CAIRO_STATUS_SUCCESS) status = cairo_surface_status(surface_);
    cairo_surface_destroy(surface_);
    surface_ = nullptr;
    // write_failed_ is checked as well, because a failed write is recorded there whatever status
    // cairo gives.
    if (status != CAIRO_STATUS_SUCCESS || write_failed_) {
        error = "cannot write \"" + path_ + "\": " +
                (write_failed_ ? std::string(std::strerror(errno ? errno : EIO))
                               : std::string(cairo_status_to_string(status)));
        discard();
        return false;
    }
    // Only a fully written file is committed to the name; replace decides whether an existing file
    // of that name may be overwritten.
    if (!output_.commit(replace, error)) {
        discard();
        return false;
    }
    return true;
}

void PlotCanvas::discard() {
    if (cr_) cairo_destroy(cr_);
    cr_ = nullptr;
    if (surface_) {
        // The surface is finished before it is destroyed, as in finish.
        cairo_surface_finish(surface_);
        cairo_surface_destroy(surface_);
    }
    surface_ = nullptr;
    output_.discard();
    // Reset so that the next open starts with no recorded write failure.
    write_failed_ = false;
}

void plot_font(cairo_t* cr, double size, bool bold) {
    cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL,
                           bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, size);
}

// cairo refuses text that is not UTF-8 and then draws nothing more; names in a
// document can be any bytes.
double plot_text_width(cairo_t* cr, const std::string& text) {
    cairo_text_extents_t e;
    cairo_text_extents(cr, printable_text(text, false).c_str(), &e);
    return e.x_advance;
}

double plot_text(cairo_t* cr, double x, double y, const std::string& text, int align) {
    const std::string shown = printable_text(text, false);
    const double w = plot_text_width(cr, shown);
    // An align below 0 puts the left end at x, 0 centres the text on x, and any value above 0
    // makes the text end at x.
    cairo_move_to(cr, align < 0 ? x : align == 0 ? x - w / 2 : x - w, y);
    cairo_show_text(cr, shown.c_str());
    // Clears the current point left by show_text, so the next path does not start from the text's
    // end.
    cairo_new_path(cr);
    return w;
}

// Example: 65.5 seconds gives "1:05.5" with step 0.1, "1:05.50" with step 0.25, and "1:06" with
// step 2, after rounding. A negative time puts its sign before the minutes, as in "-0:05".
std::string axis_time_text(double seconds, double step) {
    const bool negative = seconds < 0;
    double s = std::fabs(seconds);
    char text[48];
    const long minutes = long(s / 60);
    s -= double(minutes) * 60;
    // As many decimals as the step has, so neighbouring labels never read alike.
    if (step < 1.0 && std::fabs(step * 10 - std::round(step * 10)) < 1e-9)
        std::snprintf(text, sizeof text, "%s%ld:%04.1f", negative ? "-" : "", minutes, s);
    else if (step < 1.0)
        std::snprintf(text, sizeof text, "%s%ld:%05.2f", negative ? "-" : "", minutes, s);
    else
        std::snprintf(text, sizeof text, "%s%ld:%02ld", negative ? "-" : "", minutes, long(std::lround(s)));
    return text;
}

void draw_time_grid(cairo_t* cr, const TimeAxis& axis, const MusicalTime& music, double top, double bottom,
                    double label_y, double bar_label_y) {
    // Pixels per scene tick.
    const double px_per_tick = (axis.right - axis.left) / (axis.to - axis.from);
    cairo_save(cr);
    cairo_set_line_width(cr, 1.0);
    // Beats and bars: lines only where they stay apart, labels where the text fits.
    const double beat_px = music.ticks_per_beat * px_per_tick;
    const double bar_ticks = music.ticks_per_beat * music.beats_per_bar;
    const double bar_px = bar_ticks * px_per_tick;
    // A ticks_per_beat of 0 turns off the beat lines and, through bar_ticks, the bar lines and bar
    // labels as well. draw_timeline relies on this for its seconds-only axis.
    if (music.ticks_per_beat > 0 && beat_px >= 4) {
        cairo_set_source_rgb(cr, 0.93, 0.93, 0.95);
        // Starts at the first whole beat at or after from.
        for (double b = std::ceil(axis.from / music.ticks_per_beat); b * music.ticks_per_beat <= axis.to; b += 1) {
            // Rounding to a pixel and adding 0.5 centres a 1-pixel line on one pixel column, so it
            // stays sharp.
            const double x = std::round(axis.x_of(b * music.ticks_per_beat)) + 0.5;
            cairo_move_to(cr, x, top);
            cairo_line_to(cr, x, bottom);
        }
        cairo_stroke(cr);
    }
    if (bar_ticks > 0 && bar_px >= 3) {
        cairo_set_source_rgb(cr, 0.82, 0.82, 0.87);
        for (double b = std::ceil(axis.from / bar_ticks); b * bar_ticks <= axis.to; b += 1) {
            const double x = std::round(axis.x_of(b * bar_ticks)) + 0.5;
            cairo_move_to(cr, x, top);
            cairo_line_to(cr, x, bottom);
        }
        cairo_stroke(cr);
        plot_font(cr, 10);
        cairo_set_source_rgb(cr, 0.45, 0.45, 0.55);
        int every = 1;
        while (bar_px * every < plot_text_width(cr, "bar 000") + 8) every *= 2;
        for (double b = std::ceil(axis.from / bar_ticks); b * bar_ticks <= axis.to; b += 1)
            if (long(b) % every == 0) plot_text(cr, axis.x_of(b * bar_ticks) + 2, bar_label_y, "bar " + std::to_string(long(b) + 1));
    }
    // Seconds: the smallest step whose labels keep apart.
    static const double kSteps[] = {0.1, 0.25, 0.5, 1, 2, 5, 10, 15, 30, 60, 120, 300, 600, 1800, 3600};
    plot_font(cr, 11);
    const double seconds_span = (axis.to - axis.from) / music.ticks_per_second;
    // Falls back to the largest step when no step keeps the labels apart.
    double step = kSteps[sizeof kSteps / sizeof kSteps[0] - 1];
    for (double s : kSteps)
        if (s * music.ticks_per_second * px_per_tick >= plot_text_width(cr, axis_time_text(seconds_span, s)) + 24) {
            step = s;
            break;
        }
    // The small tolerance keeps a start that lies exactly on a step from being pushed one step
    // later by rounding.
    const double first = std::ceil(axis.from / music.ticks_per_second / step - 1e-9);
    // The tolerance on to lets a label fall exactly on the end of the axis.
    for (double i = first; i * step * music.ticks_per_second <= axis.to + 1e-6; i += 1) {
        const double x = std::round(axis.x_of(i * step * music.ticks_per_second)) + 0.5;
        cairo_set_source_rgb(cr, 0.3, 0.3, 0.35);
        plot_text(cr, x, label_y, axis_time_text(i * step, step), 0);
    }
    cairo_restore(cr);
}

}  // namespace velkaram
