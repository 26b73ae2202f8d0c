#pragma once

#include <cairo.h>

#include <cstdint>
#include <string>
#include <vector>

#include "velkaram/InspectReport.h"
#include "velkaram/ParamPath.h"
#include "velkaram/PlotCanvas.h"

class DemoSceneC;

namespace velkaram {

// The curves of `velkaram plot --param`: what is drawn, computed apart from the drawing
// so that the picture and its checks share one layout. Times on the axis are scene
// ticks; a parameter is evaluated at its effect's local time (scene time minus the
// layer's and the effect's offsets), by the parameter itself, as the effect reads it.
struct ParamPlot {
    struct Curve {
        std::string label;  // "x", "red", ... or "" for a single value
        double red = 0, green = 0, blue = 0;
        std::vector<double> x;       // pixel columns, at least one sample per column
        std::vector<double> ticks;   // the scene time evaluated for each sample
        std::vector<double> values;  // the parameter's value (this component) there
    };
    struct Key {
        int64_t scene_time = 0;
        int32_t local_time = 0;
        uint32_t flags = 0;
        float ease_in = 0, ease_out = 0;
        std::vector<float> values;  // the key's own value, one per component
    };
    struct Panel {
        ParamPath path;
        std::string title;
        std::string type_name;
        bool animated = false;
        std::vector<Curve> curves;
        std::vector<Key> keys;
        int32_t before_mode = 0, after_mode = 0;
        std::vector<Interval> drawn;  // scene intervals where the effect is drawn
        double top = 0, bottom = 0;   // the plot area's rows of pixels
        double v_min = 0, v_max = 1;  // the values at bottom and top
        double y_of(double v) const { return bottom - (v - v_min) * (bottom - top) / (v_max - v_min); }
    };
    int width = 0, height = 0;
    TimeAxis axis;
    MusicalTime music;
    std::vector<MarkerReport> markers;
    std::vector<Panel> panels;
};

// Lays the plot out for the parameters PATHS (resolved in SCENE) over scene ticks
// [from, to] on a picture WIDTH wide (0 for the default), and samples their values.
// `report` is the inspect report of the same scene (for where effects are drawn).
// False with one line in ERROR for a path that names nothing or a parameter that has
// no values to plot (a file parameter).
bool compute_param_plot(DemoSceneC& scene, const SceneReport& report, const std::vector<std::string>& paths,
                        int32_t from, int32_t to, int width, ParamPlot& plot, std::string& error);

void draw_param_plot(cairo_t* cr, const ParamPlot& plot);

}  // namespace velkaram
