#pragma once

#include <cairo.h>

#include <string>

#include "support/OutputFile.h"

namespace velkaram {

// One cairo drawing written as PNG, SVG or PDF, picked by the output's extension, in
// user units of pixels (points for PDF). The file is written under a temporary
// name beside the output and takes its name only once complete, so a failed or
// interrupted drawing never leaves half a file or spoils an existing one.
class PlotCanvas {
public:
    enum class Format { kPng, kSvg, kPdf };

    PlotCanvas() = default;
    ~PlotCanvas();
    PlotCanvas(const PlotCanvas&) = delete;
    PlotCanvas& operator=(const PlotCanvas&) = delete;

    // The format of a file name by its extension (".png", ".svg", ".pdf", any case);
    // false for any other.
    static bool format_of(const std::string& path, Format& format);

    // Starts a drawing of width x height for `path`: a white page. False with the
    // reason in `error` (unknown extension, a folder that is not there or cannot be
    // written to).
    bool open(const std::string& path, int width, int height, std::string& error);
    cairo_t* cr() const { return cr_; }
    int width() const { return width_; }
    int height() const { return height_; }
    // Writes the file and gives it its name, replacing a file of that name only with
    // `replace`. False with the reason in `error`; nothing is then left behind.
    bool finish(std::string& error, bool replace);

private:
    void discard();

    Format format_ = Format::kPng;
    std::string path_;
    vexcode::OutputFile output_;
    bool write_failed_ = false;
    int width_ = 0, height_ = 0;
    cairo_surface_t* surface_ = nullptr;
    cairo_t* cr_ = nullptr;

    static cairo_status_t write_to_fd(void* closure, const unsigned char* data, unsigned int length);
};

// The sans-serif face the pictures use, at `size` pixels.
void plot_font(cairo_t* cr, double size, bool bold = false);
// Text with its left end at x (or centred on x, or ending at x: align -1, 0, 1) and its
// baseline at y. Answers the text's width.
double plot_text(cairo_t* cr, double x, double y, const std::string& text, int align = -1);
double plot_text_width(cairo_t* cr, const std::string& text);

// The horizontal time axis of a plot: scene ticks [from, to] onto pixels [left, right].
struct TimeAxis {
    double left = 0, right = 1;
    double from = 0, to = 1;
    double x_of(double ticks) const { return left + (ticks - from) * (right - left) / (to - from); }
    double ticks_of(double x) const { return from + (x - left) * (to - from) / (right - left); }
};

// The scene's musical time: ticks per second, per beat and beats per bar.
struct MusicalTime {
    double ticks_per_second = 2048;
    double ticks_per_beat = 1024;
    int beats_per_bar = 4;
};

// Beat lines (faint) and bar lines between top and bottom, and along `label_y` the
// times in m:ss and, `bar_label_y` below it, the bar numbers (1 for the first bar),
// thinned out so that labels never run into each other.
void draw_time_grid(cairo_t* cr, const TimeAxis& axis, const MusicalTime& music, double top, double bottom,
                    double label_y, double bar_label_y);
// "1:05" or, for steps below a second, "1:05.5".
std::string axis_time_text(double seconds, double step);

}  // namespace velkaram
