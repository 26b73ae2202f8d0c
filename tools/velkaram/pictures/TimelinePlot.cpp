/*
 * Lays out and draws the `velkaram plot --timeline` picture. layout_timeline turns the scene
 * report into a TimelinePlot. That holds the time axis and a lane for each layer, followed by a
 * lane for each of its effects, with the drawn intervals as pixel bars clipped to the axis, plus
 * the rows kept for the waveform. read_waveform then reads the Ogg Vorbis music against that same
 * axis to fill the waveform. draw_timeline paints everything from the plot alone, so layout and
 * reading must both happen before drawing. All lane and row positions are pixels measured from the
 * top of the picture.
 */
#include "velkaram/TimelinePlot.h"

#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace velkaram {

namespace {

constexpr int kDefaultWidth = 1600;
// The time axis starts at the right edge of this label column.
constexpr double kLabelColumn = 190;  // the names of layers and effects
constexpr double kMarginRight = 20;
// From the top, the rows are the title, the marker names, the axis labels and then the lanes;
// rows_top is their sum, 30 + 32 + 34 = 96.
constexpr double kTitleHeight = 30;
constexpr double kMarkerRows = 32;   // two rows of marker names
constexpr double kAxisHeight = 34;   // m:ss and bar numbers
constexpr double kLayerLane = 18;
constexpr double kEffectLane = 15;
constexpr double kLayerGap = 6;
// The waveform box below the lanes; kBottomAxis below it holds the repeated seconds.
constexpr double kWaveHeight = 90;
constexpr double kBottomAxis = 26;

// A colour for a class of effect: the same class always gets the same, and classes
// next to each other in the list get hues far apart.
void class_colour(const std::string& name, double& r, double& g, double& b) {
    // An FNV-1a hash of the class name, so the colour depends only on the bytes of the name.
    uint32_t h = 2166136261u;
    for (unsigned char c : name) h = (h ^ c) * 16777619u;
    // The hue in sixths of the colour circle, taken from the hash modulo 360 degrees.
    const double hue = double(h % 360) / 60.0;
    const double s = 0.45, v = 0.85;
    // HSV to RGB with saturation 0.45 and value 0.85. Example: a hue of 90 degrees gives 1.5, so
    // sector 1 with f 0.5, and r = q = 0.65875, g = v = 0.85, b = p = 0.4675.
    const int i = int(hue) % 6;
    const double f = hue - std::floor(hue);
    const double p = v * (1 - s), q = v * (1 - s * f), t = v * (1 - s * (1 - f));
    switch (i) {
        case 0: r = v, g = t, b = p; break;
        case 1: r = q, g = v, b = p; break;
        case 2: r = p, g = v, b = t; break;
        case 3: r = p, g = q, b = v; break;
        case 4: r = t, g = p, b = v; break;
        default: r = v, g = p, b = q; break;
    }
}

// Keeps the intervals that overlap the axis, with their own start and end but with their pixel
// ends clipped to the axis. An interval that ends at from, or starts at to, is dropped.
std::vector<TimelinePlot::Bar> bars_of(const std::vector<Interval>& intervals, const TimeAxis& axis) {
    std::vector<TimelinePlot::Bar> bars;
    for (const Interval& i : intervals) {
        if (double(i.second) <= axis.from || double(i.first) >= axis.to) continue;
        TimelinePlot::Bar bar;
        bar.start = i.first;
        bar.end = i.second;
        bar.x0 = axis.x_of(std::max(double(i.first), axis.from));
        bar.x1 = axis.x_of(std::min(double(i.second), axis.to));
        bars.push_back(bar);
    }
    return bars;
}

// Draws TEXT inside [x0, x1] when it fits, cut with "..." when only part of it does.
void text_in(cairo_t* cr, double x0, double x1, double y, std::string text) {
    // 3 px of padding on each side; with less than 12 px of room, the text is left out.
    const double room = x1 - x0 - 6;
    if (room < 12) return;
    if (plot_text_width(cr, text) > room) {
        while (!text.empty() && plot_text_width(cr, text + "...") > room) text.pop_back();
        // Never end in the middle of a character that takes several bytes.
        while (!text.empty() && (static_cast<unsigned char>(text.back()) & 0xC0) == 0x80) text.pop_back();
        // A lead byte left without its continuation bytes is dropped too.
        if (!text.empty() && static_cast<unsigned char>(text.back()) >= 0xC0) text.pop_back();
        if (text.empty()) return;
        text += "...";
    }
    plot_text(cr, x0 + 3, y, text);
}

}  // namespace

MusicalTime musical_time_of(const SceneReport& scene) {
    MusicalTime m;
    // Falls back to 2048 ticks a second when the report gives no rate.
    m.ticks_per_second = scene.ticks_per_second > 0 ? scene.ticks_per_second : 2048;
    // A beat is 256 ticks for each unit of beat division, so a division of 4 gives 1024. No
    // division gives 0, which turns off the beat and bar grid.
    m.ticks_per_beat = scene.beat_division > 0 ? 256.0 * scene.beat_division : 0;
    m.beats_per_bar = 4;
    return m;
}

TimelinePlot layout_timeline(const SceneReport& scene, int32_t from, int32_t to, int width) {
    TimelinePlot plot;
    plot.width = width > 0 ? width : kDefaultWidth;
    plot.music = musical_time_of(scene);
    plot.markers = scene.markers;
    plot.axis.left = kLabelColumn;
    plot.axis.right = plot.width - kMarginRight;
    plot.axis.from = from;
    plot.axis.to = to;
    plot.title = (scene.name.empty() ? std::string("(unnamed scene)") : scene.name);
    // y moves down the picture as lanes are added.
    double y = kTitleHeight + kMarkerRows + kAxisHeight;
    plot.rows_top = y;
    for (size_t l = 0; l < scene.layers.size(); ++l) {
        const LayerReport& layer = scene.layers[l];
        TimelinePlot::Lane lane;
        // The label is the layer's index and name, two spaces apart.
        lane.label = std::to_string(l) + "  " + layer.name;
        lane.layer = true;
        lane.layer_index = int(l);
        lane.top = y;
        lane.bottom = y + kLayerLane;
        // The layer's segment works in scene time.
        lane.bars = bars_of(layer.segment.intervals, plot.axis);
        plot.lanes.push_back(lane);
        y += kLayerLane;
        // Each effect lane follows its layer's lane directly and is kEffectLane tall.
        for (size_t e = 0; e < layer.effects.size(); ++e) {
            const EffectReport& effect = layer.effects[e];
            TimelinePlot::Lane el;
            el.label = effect.name;
            el.detail = effect.class_name;
            el.layer_index = int(l);
            el.effect_index = int(e);
            el.top = y;
            el.bottom = y + kEffectLane;
            // Effects are placed by their scene intervals, where the effect is drawn in scene
            // time.
            el.bars = bars_of(effect.scene_intervals, plot.axis);
            plot.lanes.push_back(el);
            y += kEffectLane;
        }
        y += kLayerGap;
    }
    // Example: one layer with two effects gives rows_bottom 96 + 18 + 2 × 15 + 6 = 150, then
    // wave_top 158, wave_bottom 248 and a height of 282.
    plot.rows_bottom = y;
    plot.wave_top = y + 8;
    plot.wave_bottom = plot.wave_top + kWaveHeight;
    plot.height = int(std::ceil(plot.wave_bottom + kBottomAxis + 8));
    return plot;
}

bool read_waveform(const std::string& path, TimelinePlot& plot) {
    Waveform& w = plot.waveform;
    OggVorbis_File vf;
    if (ov_fopen(path.c_str(), &vf) != 0) {
        w.note = "\"" + path + "\" is not Ogg Vorbis music this tool can read";
        return false;
    }
    const vorbis_info* info = ov_info(&vf, -1);
    // One column per pixel of the axis, and at least one.
    const int columns = std::max(1, int(std::ceil(plot.axis.right - plot.axis.left)));
    // Starting at 0 means each column's range includes 0. A column that no sample reaches stays at
    // 0 and 0, which draw_timeline skips.
    w.low.assign(size_t(columns), 0.0f);
    w.high.assign(size_t(columns), 0.0f);
    // 44100 when the stream gives no info.
    const double rate = info ? info->rate : 44100;
    int64_t sample = 0;
    int section = 0;
    bool any = false;
    for (;;) {
        float** pcm = nullptr;
        // Reads up to 4096 samples per channel at a time. section tells which link of a chained
        // stream they come from, and links may differ in channel count.
        const long n = ov_read_float(&vf, &pcm, 4096, &section);
        // A hole in the data is skipped and reading goes on.
        if (n == OV_HOLE) continue;
        if (n < 0) {
            ov_clear(&vf);
            w.note = "\"" + path + "\" is damaged";
            // Emptied so that draw_timeline shows the note without a waveform.
            w.low.clear();
            w.high.clear();
            return false;
        }
        if (n == 0) break;
        const vorbis_info* link = ov_info(&vf, section);
        const int channels = link && link->channels > 0 ? link->channels : 1;
        for (long i = 0; i < n; ++i, ++sample) {
            // The music's first sample is the demo's time 0: the clock follows it.
            const double ticks = double(sample) / rate * plot.music.ticks_per_second;
            if (ticks < plot.axis.from || ticks >= plot.axis.to) continue;
            float v = 0;
            // The channels are averaged into one value per sample.
            for (int c = 0; c < channels; ++c) v += pcm[c][i];
            v /= float(channels);
            // Clamped so that a sample in the last fraction of a pixel still lands in the last
            // column.
            const int col = std::clamp(int(plot.axis.x_of(ticks) - plot.axis.left), 0, columns - 1);
            w.low[size_t(col)] = std::min(w.low[size_t(col)], v);
            w.high[size_t(col)] = std::max(w.high[size_t(col)], v);
            any = true;
        }
        // Past the end of the axis nothing more is drawn.
        if (double(sample) / rate * plot.music.ticks_per_second >= plot.axis.to) break;
    }
    ov_clear(&vf);
    w.file = path;
    // Still true, because the file was read; no sample fell within the axis, and the note says so
    // on the picture.
    if (!any) w.note = "the music ends before the plotted time";
    return true;
}

void draw_timeline(cairo_t* cr, const TimelinePlot& plot) {
    const TimeAxis& axis = plot.axis;
    // Title.
    cairo_set_source_rgb(cr, 0.1, 0.1, 0.15);
    plot_font(cr, 15, true);
    plot_text(cr, 12, 21, plot.title);
    plot_font(cr, 11);
    char info[160];
    // A step of 0.1 gives the start and end times one decimal.
    std::snprintf(info, sizeof info, "%s to %s  (ticks %.0f to %.0f, %.0f ticks a second)",
                  axis_time_text(axis.from / plot.music.ticks_per_second, 0.1).c_str(),
                  axis_time_text(axis.to / plot.music.ticks_per_second, 0.1).c_str(), axis.from, axis.to,
                  plot.music.ticks_per_second);
    plot_text(cr, plot.width - 12, 21, info, 1);

    // Alternate layers get a tinted background.
    for (const TimelinePlot::Lane& lane : plot.lanes) {
        // Odd layer indices are tinted. Effect lanes carry their layer's index, so a layer and its
        // effects share one band.
        if (lane.layer_index % 2 == 0) continue;
        cairo_set_source_rgb(cr, 0.965, 0.965, 0.98);
        cairo_rectangle(cr, 0, lane.top, plot.width, lane.bottom - lane.top);
        cairo_fill(cr);
    }
    // The time labels sit 13 px into the axis row, and the bar numbers 15 px below them.
    const double axis_y = kTitleHeight + kMarkerRows + 13;
    // Drawn after the tints and before the bars, so the grid lines show on the background but stay
    // under the bars. They run from just above the first lane to the bottom of the waveform.
    draw_time_grid(cr, axis, plot.music, plot.rows_top - 4, plot.wave_bottom, axis_y, axis_y + 15);

    for (const TimelinePlot::Lane& lane : plot.lanes) {
        cairo_set_source_rgb(cr, 0.1, 0.1, 0.15);
        if (lane.layer) {
            plot_font(cr, 12, true);
            text_in(cr, 4, kLabelColumn - 6, lane.bottom - 4, lane.label);
        } else {
            plot_font(cr, 10.5);
            cairo_set_source_rgb(cr, 0.3, 0.3, 0.38);
            text_in(cr, 18, kLabelColumn - 6, lane.bottom - 3.5, lane.label);
        }
        double r = 0.35, g = 0.37, b = 0.45;
        // Layers are grey, and effects take the colour of their class.
        if (!lane.layer) class_colour(lane.detail, r, g, b);
        for (const TimelinePlot::Bar& bar : lane.bars) {
            const double y0 = lane.top + (lane.layer ? 2 : 1.5), y1 = lane.bottom - (lane.layer ? 2 : 1.5);
            cairo_rectangle(cr, bar.x0, y0, std::max(bar.x1 - bar.x0, 0.0), y1 - y0);
            cairo_set_source_rgb(cr, r, g, b);
            cairo_fill(cr);
            // White text on the dark layer bars and near-black on the lighter effect bars; the
            // lane's name is repeated inside each bar that has room.
            cairo_set_source_rgb(cr, lane.layer ? 1 : 0.08, lane.layer ? 1 : 0.08, lane.layer ? 1 : 0.12);
            plot_font(cr, lane.layer ? 11 : 10, lane.layer);
            text_in(cr, bar.x0, bar.x1, y1 - (lane.layer ? 3 : 2.5), lane.label);
        }
    }

    // Markers across everything, their names above the axis in two rows.
    plot_font(cr, 11, true);
    // The right end of the last name placed in each of the two rows.
    double row_end[2] = {-1e9, -1e9};
    for (const MarkerReport& m : plot.markers) {
        if (m.time < axis.from || m.time > axis.to) continue;
        const double x = std::round(axis.x_of(m.time)) + 0.5;
        cairo_set_source_rgba(cr, 0.85, 0.1, 0.2, 0.8);
        cairo_set_line_width(cr, 1.2);
        cairo_move_to(cr, x, kTitleHeight + 4);
        cairo_line_to(cr, x, plot.wave_bottom);
        cairo_stroke(cr);
        const std::string name = m.name.empty() ? "(marker)" : m.name;
        // Row 0 when the name starts past row 0's last name, otherwise row 1 when it starts past
        // row 1's, otherwise row 0 again, over whatever is there.
        const int row = x + 3 > row_end[0] ? 0 : x + 3 > row_end[1] ? 1 : 0;
        const double w = plot_text(cr, x + 3, kTitleHeight + 12 + row * 14, name);
        // 6 px of space is kept after each name.
        row_end[row] = x + 3 + w + 6;
    }

    // The music.
    cairo_set_source_rgb(cr, 0.96, 0.97, 0.99);
    cairo_rectangle(cr, axis.left, plot.wave_top, axis.right - axis.left, plot.wave_bottom - plot.wave_top);
    cairo_fill(cr);
    plot_font(cr, 12, true);
    cairo_set_source_rgb(cr, 0.1, 0.1, 0.15);
    plot_text(cr, 4, plot.wave_top + 16, "music");
    plot_font(cr, 10);
    cairo_set_source_rgb(cr, 0.35, 0.35, 0.4);
    const Waveform& w = plot.waveform;
    std::string file = w.file;
    // Only the part after the last slash is shown.
    if (const size_t slash = file.find_last_of('/'); slash != std::string::npos) file = file.substr(slash + 1);
    text_in(cr, 1, kLabelColumn - 4, plot.wave_top + 31, file.empty() ? "no waveform" : file);
    if (!w.low.empty()) {
        const double mid = (plot.wave_top + plot.wave_bottom) / 2, half = (plot.wave_bottom - plot.wave_top) / 2 - 3;
        cairo_set_source_rgb(cr, 0.25, 0.4, 0.7);
        cairo_set_line_width(cr, 1.0);
        for (size_t c = 0; c < w.low.size(); ++c) {
            // Columns with no samples in range are left empty.
            if (w.low[c] == 0 && w.high[c] == 0) continue;
            const double x = axis.left + double(c) + 0.5;
            cairo_move_to(cr, x, mid - w.high[c] * half);
            // The extra half pixel keeps a column whose low and high are equal from drawing
            // nothing.
            cairo_line_to(cr, x, mid - w.low[c] * half + 0.5);
        }
        cairo_stroke(cr);
    }
    if (!w.note.empty()) {
        plot_font(cr, 11);
        cairo_set_source_rgb(cr, 0.45, 0.3, 0.3);
        // The note is written across the middle of the waveform box.
        plot_text(cr, axis.left + 10, (plot.wave_top + plot.wave_bottom) / 2 + 4, w.note);
    }
    // The seconds again under the waveform, where the eye ends.
    cairo_set_source_rgb(cr, 0.3, 0.3, 0.35);
    cairo_set_line_width(cr, 1);
    cairo_move_to(cr, axis.left, plot.wave_bottom + 0.5);
    cairo_line_to(cr, axis.right, plot.wave_bottom + 0.5);
    cairo_stroke(cr);
    MusicalTime seconds_only = plot.music;
    // A ticks_per_beat of 0 drops the beats and bars, and an equal top and bottom draw no lines,
    // so only the seconds labels remain.
    seconds_only.ticks_per_beat = 0;
    draw_time_grid(cr, axis, seconds_only, plot.wave_bottom, plot.wave_bottom, plot.wave_bottom + 20,
                   plot.wave_bottom + 20);
}

}  // namespace velkaram
