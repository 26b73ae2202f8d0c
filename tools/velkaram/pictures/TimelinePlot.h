#pragma once

#include <cairo.h>

#include <cstdint>
#include <string>
#include <vector>

#include "velkaram/InspectReport.h"
#include "velkaram/PlotCanvas.h"

namespace velkaram {

// The peaks of the music, one pair per pixel column of the time axis: the lowest and
// highest sample (of the channels mixed) in the column's time, from -1 to 1.
struct Waveform {
    std::string file;     // the music file read, "" for none
    std::string note;     // why there is none, or "" when there is
    std::vector<float> low, high;
};

// `velkaram plot --timeline`: a row per layer, in it a lane for the layer's own segment
// and one per effect, with bars where the frame walk draws them (in scene time).
struct TimelinePlot {
    struct Bar {
        int64_t start = 0, end = 0;  // scene ticks, half-open
        double x0 = 0, x1 = 0;       // pixels, clipped to the axis
    };
    struct Lane {
        std::string label;    // the layer's or the effect's name
        std::string detail;   // the effect's class
        bool layer = false;   // the layer's own lane
        int layer_index = 0, effect_index = -1;
        double top = 0, bottom = 0;
        std::vector<Bar> bars;
    };
    int width = 0, height = 0;
    std::string title;
    TimeAxis axis;
    MusicalTime music;
    std::vector<MarkerReport> markers;
    std::vector<Lane> lanes;
    double rows_top = 0, rows_bottom = 0;
    double wave_top = 0, wave_bottom = 0;
    Waveform waveform;
};

// Lays the timeline of SCENE out over scene ticks [from, to] on a picture WIDTH wide
// (0 for the default). The waveform is filled in afterwards (its columns are the
// axis's pixel columns).
TimelinePlot layout_timeline(const SceneReport& scene, int32_t from, int32_t to, int width);

// Reads an Ogg Vorbis file and fills the timeline's waveform; false with the reason in
// `waveform.note` when the file cannot be decoded.
bool read_waveform(const std::string& path, TimelinePlot& plot);

void draw_timeline(cairo_t* cr, const TimelinePlot& plot);

// The scene's musical time from its tempo and beat division (four beats to a bar).
MusicalTime musical_time_of(const SceneReport& scene);

}  // namespace velkaram
