/*
 * Plots how chosen parameters change over a span of scene time, with one panel per --param path,
 * stacked in the order given. compute_param_plot resolves each path, samples the parameter twice
 * per pixel column, collects its keys and picks the panel's value range and vertical place.
 * draw_param_plot paints from that ParamPlot alone, without the scene. Both use the TimeAxis set
 * up in compute, so sample positions, shading and key marks line up.
 */
#include "velkaram/ParamPlot.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "model/AnimCurveC.h"
#include "model/ColorParamC.h"
#include "model/DemoSceneC.h"
#include "model/FloatParamC.h"
#include "model/IntParamC.h"
#include "model/ParameterC.h"
#include "model/ValueKeyC.h"
#include "model/Vector2ParamC.h"
#include "velkaram/TimelinePlot.h"

namespace velkaram {

namespace {

// Used when the caller passes a width of 0 or less; the curve area runs from kLeft to width minus
// kRight.
constexpr int kDefaultWidth = 1400;
constexpr double kLeft = 80, kRight = 30;
constexpr double kTop = 16;
constexpr double kPanelHead = 52;   // title and legend above each curve
// Each panel takes kPanelHead + kPanelHeight + kPanelFoot = 352 pixels, so a single panel gives a
// height of ceil(16 + 352 + 6) = 374.
constexpr double kPanelHeight = 260;
constexpr double kPanelFoot = 40;   // the time axis under each curve

// evaluate takes 32-bit local times, and a scene tick minus a large offset can leave that range,
// so the value is pinned to the nearest end instead of wrapping.
int32_t saturate(int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

// The components of a parameter at a local time, as the effect reads them.
int evaluate(ParameterC* p, int32_t time, double* out) {
    // Returns how many components went into OUT, at most 4, so callers give room for 4. A return
    // of 0 marks a type with no curve, which compute_param_plot turns into an error.
    switch (p->get_type()) {
        case ParameterC::kTypeInt:
            out[0] = static_cast<IntParamC*>(p)->value_at(time);
            return 1;
        case ParameterC::kTypeFloat:
            out[0] = static_cast<FloatParamC*>(p)->value_at(time);
            return 1;
        case ParameterC::kTypeVector2: {
            const Vec2C v = static_cast<Vector2ParamC*>(p)->value_at(time);
            out[0] = v.x;
            out[1] = v.y;
            return 2;
        }
        case ParameterC::kTypeColor: {
            const RgbaC c = static_cast<ColorParamC*>(p)->value_at(time);
            out[0] = c.r;
            out[1] = c.g;
            out[2] = c.b;
            out[3] = c.a;
            return 4;
        }
        default:
            return 0;
    }
}

struct ComponentStyle {
    const char* label;
    double r, g, b;
};

// Colours and legend labels by component count. The single style's empty label also stops the
// legend in draw_param_plot.
const ComponentStyle kSingle[] = {{"", 0.15, 0.35, 0.75}};
const ComponentStyle kVector[] = {{"x", 0.85, 0.2, 0.15}, {"y", 0.1, 0.6, 0.2}};
const ComponentStyle kColour[] = {
    {"red", 0.9, 0.15, 0.1}, {"green", 0.1, 0.65, 0.15}, {"blue", 0.15, 0.3, 0.9}, {"alpha", 0.45, 0.45, 0.45}};

// Any mode other than the two repeat modes is shown as "hold".
const char* mode_text(int32_t mode) {
    switch (mode) {
        case AnimCurveC::kRepeat:
            return "repeat";
        case AnimCurveC::kRepeatSmooth:
            return "repeat smooth";
        default:
            return "hold";
    }
}

std::string number_text(double v) {
    char text[32];
    // %.4g keeps labels short: 1234567 prints as 1.235e+06, 0.5 as 0.5.
    std::snprintf(text, sizeof text, "%.4g", v);
    return text;
}

// A "nice" step for about `count` value labels over [lo, hi].
double nice_step(double span, int count) {
    // Rounds raw up to 1, 2, 2.5, 5 or 10 times its power of ten. For example, span 1.16 over 6
    // gives raw 0.193, p 0.1 and a step of 0.2.
    const double raw = span / count;
    const double p = std::pow(10.0, std::floor(std::log10(raw)));
    for (double m : {1.0, 2.0, 2.5, 5.0, 10.0})
        if (m * p >= raw) return m * p;
    return 10 * p;
}

}  // namespace

bool compute_param_plot(DemoSceneC& scene, const SceneReport& report, const std::vector<std::string>& paths,
                        int32_t from, int32_t to, int width, ParamPlot& plot, std::string& error) {
    // Starts from an empty plot, so a failure part way through leaves no panels from an earlier
    // call.
    plot = ParamPlot();
    plot.width = width > 0 ? width : kDefaultWidth;
    plot.music = musical_time_of(report);
    plot.markers = report.markers;
    plot.axis.left = kLeft;
    // from and to are scene ticks; left and right are the pixel columns they map to.
    plot.axis.right = plot.width - kRight;
    plot.axis.from = from;
    plot.axis.to = to;
    double y = kTop;
    for (const std::string& text : paths) {
        ParamPlot::Panel panel;
        if (!resolve_param_path(scene, text, panel.path, error)) return false;
        ParameterC* p = panel.path.parameter;
        double values[4];
        // Evaluated at time 0 only to learn how many components the type has.
        const int components = evaluate(p, 0, values);
        if (components == 0) {
            error = "--param \"" + text + "\": \"" + p->get_name() + "\" is a " + param_type_name(p->get_type()) +
                    " parameter; only numbers, vectors and colours have curves";
            return false;
        }
        panel.type_name = param_type_name(p->get_type());
        panel.animated = p->is_animated();
        // The report is indexed with the same layer, effect and group numbers the path resolved
        // to. It supplies the names and the scene intervals in which the effect is drawn.
        const EffectReport& effect = report.layers[size_t(panel.path.layer)].effects[size_t(panel.path.effect)];
        panel.drawn = effect.scene_intervals;
        panel.title = report.layers[size_t(panel.path.layer)].name + " / " + effect.name + " / " +
                      effect.groups[size_t(panel.path.group)].name + " / " + p->get_name();
        // One component gets the single style, two get x/y, and any other count reaching here (4,
        // a colour) gets the colour styles.
        const ComponentStyle* styles = components == 1 ? kSingle : components == 2 ? kVector : kColour;
        for (int c = 0; c < components; ++c) {
            ParamPlot::Curve curve;
            curve.label = styles[c].label;
            curve.red = styles[c].r;
            curve.green = styles[c].g;
            curve.blue = styles[c].b;
            panel.curves.push_back(curve);
        }
        // Two samples a pixel column, at whole ticks: every column holds a value, and a
        // jump (a hold key, an integer step) shows as steep as it is.
        const double columns = plot.axis.right - plot.axis.left;
        // With the default width, the curve area is 1290 columns wide, which gives 2581 samples.
        const int samples = int(std::ceil(columns * 2)) + 1;
        int64_t last_tick = INT64_MIN;
        for (int i = 0; i < samples; ++i) {
            const double x = plot.axis.left + columns * i / (samples - 1);
            // Each sample is rounded to a whole tick. When the plotted span holds fewer ticks than
            // samples, neighbouring samples share a tick and the repeat is skipped.
            const int64_t tick = std::llround(plot.axis.ticks_of(x));
            if (tick == last_tick) continue;
            last_tick = tick;
            // The parameter is read at local time: the scene tick minus the effect's offset,
            // clamped to 32 bits.
            evaluate(p, saturate(tick - panel.path.offset), values);
            for (int c = 0; c < components; ++c) {
                // x is computed again from the rounded tick rather than the sample position, so
                // each point sits exactly at its tick.
                panel.curves[size_t(c)].x.push_back(plot.axis.x_of(double(tick)));
                panel.curves[size_t(c)].ticks.push_back(double(tick));
                panel.curves[size_t(c)].values.push_back(values[c]);
            }
        }
        // A document can hold values that are not numbers or are infinite; they are left
        // out of the range (and of the curve, which has a gap there).
        double lo = INFINITY, hi = -INFINITY;
        for (const ParamPlot::Curve& c : panel.curves)
            for (double v : c.values)
                if (std::isfinite(v)) lo = std::min(lo, v), hi = std::max(hi, v);
        AnimCurveC* controller = p->get_controller();
        if (panel.animated && controller) {
            panel.before_mode = controller->get_before_mode();
            panel.after_mode = controller->get_after_mode();
            // Keys are gathered only for an animated parameter that has a controller, and null
            // keys are skipped.
            for (int k = 0; k < controller->key_count(); ++k) {
                AnimKeyC* key = controller->key_at(k);
                if (!key) continue;
                ParamPlot::Key mark;
                mark.local_time = key->get_time();
                mark.scene_time = int64_t(mark.local_time) + panel.path.offset;
                mark.flags = key->get_flags();
                // The key as the document holds it. Where the curve differs at that instant
                // (a range that clamps, the seam of a repeat) the mark sits off the curve,
                // which is worth seeing.
                evaluate(p, mark.local_time, values);
                // Starts from the evaluated value. For a value key, the stored values then
                // overwrite as many components as both the parameter and the key have.
                mark.values.assign(values, values + components);
                if (key->kind() == AnimKeyC::Kind::kValue) {
                    auto* vk = static_cast<ValueKeyC*>(key);
                    for (int c = 0; c < components && c < vk->channel_count(); ++c) mark.values[size_t(c)] = vk->values()[c];
                    mark.ease_in = vk->ease_in();
                    mark.ease_out = vk->ease_out();
                }
                // A key widens the range only when it lies in the plotted span, so keys out of
                // view do not squash the visible curve.
                if (double(mark.scene_time) >= plot.axis.from && double(mark.scene_time) <= plot.axis.to)
                    for (float v : mark.values)
                        if (std::isfinite(v)) lo = std::min(lo, double(v)), hi = std::max(hi, double(v));
                panel.keys.push_back(mark);
            }
        }
        if (!std::isfinite(lo) || !std::isfinite(hi) || !std::isfinite(hi - lo)) {
            // Nothing finite, or a span too wide to scale: the finite values still show
            // as far as they fit.
            if (!std::isfinite(lo)) lo = -1;
            if (!std::isfinite(hi)) hi = 1;
            // For example, lo -1e308 and hi 1e308 make hi - lo overflow to infinity. Clamping both
            // to ±1e37 keeps the difference finite.
            if (!std::isfinite(hi - lo)) lo = std::max(lo, -1e37), hi = std::min(hi, 1e37);
        }
        // A flat curve is padded each way by a tenth of its magnitude, or by 1 near zero. So 5..5
        // becomes 4.5..5.5, and 0..0 becomes -1..1.
        if (!(hi > lo)) {
            const double pad = std::fabs(lo) > 1e-6 ? std::fabs(lo) * 0.1 : 1.0;
            lo -= pad, hi += pad;
        }
        // A further 8% of the span is added above and below, so 4.5..5.5 becomes 4.42..5.58.
        const double pad = (hi - lo) * 0.08;
        panel.v_min = lo - pad;
        panel.v_max = hi + pad;
        // The first panel's curve area runs from 68 to 328, and the next panel's head starts at
        // 368.
        panel.top = y + kPanelHead;
        panel.bottom = panel.top + kPanelHeight;
        y = panel.bottom + kPanelFoot;
        plot.panels.push_back(panel);
    }
    // Leaves 6 pixels below the last panel's time axis.
    plot.height = int(std::ceil(y + 6));
    return true;
}

// For each panel, title and legend go in the band above top, then come shading, grid, value axis,
// markers, frame, curves and finally keys, each painted over the previous.
void draw_param_plot(cairo_t* cr, const ParamPlot& plot) {
    const TimeAxis& axis = plot.axis;
    for (const ParamPlot::Panel& panel : plot.panels) {
        const double top = panel.top, bottom = panel.bottom;
        // Title and legend.
        cairo_set_source_rgb(cr, 0.1, 0.1, 0.15);
        plot_font(cr, 14, true);
        double x = axis.left;
        // The info text starts 12 pixels after the title's measured width.
        x += plot_text(cr, x, top - 36, panel.title) + 12;
        plot_font(cr, 11);
        cairo_set_source_rgb(cr, 0.35, 0.35, 0.4);
        std::string info = panel.type_name + ", ";
        if (!panel.animated)
            info += "not animated: the same value at every time";
        else
            info += std::to_string(panel.keys.size()) + " key" + (panel.keys.size() == 1 ? "" : "s") +
                    "; before the first key: " + mode_text(panel.before_mode) +
                    ", after the last: " + mode_text(panel.after_mode);
        if (panel.path.offset != 0) info += "; key times are local time + " + std::to_string(panel.path.offset);
        plot_text(cr, x, top - 36, info);
        double lx = axis.left;
        for (const ParamPlot::Curve& c : panel.curves) {
            // The legend stops at the first unlabelled curve, so a single-component panel has
            // none.
            if (c.label.empty()) break;
            cairo_set_source_rgb(cr, c.red, c.green, c.blue);
            cairo_rectangle(cr, lx, top - 26, 16, 4);
            cairo_fill(cr);
            cairo_set_source_rgb(cr, 0.2, 0.2, 0.25);
            lx += 20 + plot_text(cr, lx + 20, top - 21, c.label) + 14;
        }
        plot_font(cr, 10);
        cairo_set_source_rgb(cr, 0.4, 0.4, 0.45);
        plot_text(cr, axis.right, top - 21,
                  "keys: \xe2\x97\x86 smooth (TCB)   \xe2\x96\xb2 linear   \xe2\x96\xa0 hold   ring: ease   "
                  "grey: effect not drawn   yellow: beyond the keys",
                  1);

        // Where the effect is not drawn, and where the controller is beyond its keys.
        cairo_set_source_rgb(cr, 0.985, 0.985, 0.99);
        cairo_rectangle(cr, axis.left, top, axis.right - axis.left, bottom - top);
        cairo_fill(cr);
        cairo_set_source_rgb(cr, 0.92, 0.92, 0.93);
        // drawn_from walks through the drawn intervals in order. The gap from it to each
        // interval's start is shaded grey, and so is the stretch after the last interval; all the
        // rectangles are filled at once.
        double drawn_from = axis.from;
        auto shade = [&](double t0, double t1) {
            // Each span is cut to the plotted range, and an empty or reversed span adds nothing.
            t0 = std::max(t0, axis.from), t1 = std::min(t1, axis.to);
            if (t1 > t0) cairo_rectangle(cr, axis.x_of(t0), top, axis.x_of(t1) - axis.x_of(t0), bottom - top);
        };
        for (const Interval& i : panel.drawn) {
            shade(drawn_from, double(i.first));
            // max keeps drawn_from from moving back when intervals overlap.
            drawn_from = std::max(drawn_from, double(i.second));
        }
        shade(drawn_from, axis.to);
        cairo_fill(cr);
        // Without keys, these default to the plot's ends, so nothing is yellow and every curve is
        // drawn solid.
        double first_key = axis.from, last_key = axis.to;
        if (!panel.keys.empty()) {
            // The first and last keys in stored order bound the stretch the controller covers with
            // keys.
            first_key = double(panel.keys.front().scene_time);
            last_key = double(panel.keys.back().scene_time);
            cairo_set_source_rgba(cr, 1.0, 0.85, 0.2, 0.14);
            shade(axis.from, first_key);
            shade(last_key, axis.to);
            cairo_fill(cr);
            plot_font(cr, 10);
            cairo_set_source_rgb(cr, 0.55, 0.45, 0.1);
            // A mode label appears only when the keys stop inside the plotted span.
            if (first_key > axis.from)
                plot_text(cr, axis.x_of(std::max(axis.from, first_key)) - 4, bottom - 18,
                          std::string(mode_text(panel.before_mode)) + " \xe2\x86\x90", 1);
            if (last_key < axis.to)
                plot_text(cr, axis.x_of(std::min(axis.to, last_key)) + 4, bottom - 18,
                          std::string("\xe2\x86\x92 ") + mode_text(panel.after_mode));
        }
        draw_time_grid(cr, axis, plot.music, top, bottom, bottom + 14, bottom + 28);

        // Value axis.
        plot_font(cr, 10);
        const double step = nice_step(panel.v_max - panel.v_min, 6);
        cairo_set_line_width(cr, 1);
        // Gridlines start at the first multiple of the step at or above v_min.
        for (double v = std::ceil(panel.v_min / step) * step; v <= panel.v_max; v += step) {
            // Rounding to a pixel and adding 0.5 keeps one-pixel lines sharp.
            const double yy = std::round(panel.y_of(v)) + 0.5;
            cairo_set_source_rgb(cr, 0.85, 0.85, 0.88);
            cairo_move_to(cr, axis.left, yy);
            cairo_line_to(cr, axis.right, yy);
            cairo_stroke(cr);
            cairo_set_source_rgb(cr, 0.3, 0.3, 0.35);
            // A value within a millionth of a step of zero prints as 0, so rounding built up in v
            // does not show as a tiny negative number.
            plot_text(cr, axis.left - 6, yy + 3.5, number_text(std::fabs(v) < step * 1e-6 ? 0.0 : v), 1);
        }
        for (const MarkerReport& m : plot.markers) {
            if (m.time < axis.from || m.time > axis.to) continue;
            const double mx = std::round(axis.x_of(m.time)) + 0.5;
            cairo_set_source_rgba(cr, 0.85, 0.1, 0.2, 0.6);
            cairo_move_to(cr, mx, top);
            cairo_line_to(cr, mx, bottom);
            cairo_stroke(cr);
            plot_text(cr, mx + 3, bottom - 4, m.name);
        }
        cairo_set_source_rgb(cr, 0.55, 0.55, 0.6);
        cairo_rectangle(cr, axis.left + 0.5, top + 0.5, axis.right - axis.left - 1, bottom - top - 1);
        cairo_stroke(cr);

        // The curves: solid between the first and the last key, dashed beyond them.
        cairo_save(cr);
        cairo_rectangle(cr, axis.left, top, axis.right - axis.left, bottom - top);
        cairo_clip(cr);
        cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
        for (size_t n = 0; n < panel.curves.size(); ++n) {
            const ParamPlot::Curve& c = panel.curves[n];
            // Earlier components are drawn wider, so that one lying on another still
            // shows along its edges.
            cairo_set_line_width(cr, 1.5 + 0.7 * double(panel.curves.size() - 1 - n));
            cairo_set_source_rgb(cr, c.red, c.green, c.blue);
            // Part 0 lies before the first key, part 1 between the first and last key, and part 2
            // after. A dash count of 0 turns dashing off for part 1.
            for (int part = 0; part < 3; ++part) {
                const double dash[] = {5, 3};
                cairo_set_dash(cr, dash, part == 1 ? 0 : 2, 0);
                auto region = [&](size_t i) {
                    const double t = c.ticks[i];
                    // With no keys, every sample belongs to part 1.
                    return panel.keys.empty() ? 1 : t < first_key ? 0 : t > last_key ? 2 : 1;
                };
                bool started = false;
                for (size_t i = 0; i < c.x.size(); ++i) {
                    // A part takes its neighbours' end points, so the line is unbroken.
                    const bool in = region(i) == part || (i + 1 < c.x.size() && region(i + 1) == part) ||
                                    (i > 0 && region(i - 1) == part);
                    if (!in) continue;
                    const double yy = panel.y_of(c.values[i]);
                    // A NaN or infinite value ends the current line, leaving a gap until the next
                    // finite sample.
                    if (!std::isfinite(yy)) {
                        started = false;
                        continue;
                    }
                    if (!started) cairo_move_to(cr, c.x[i], yy);
                    else cairo_line_to(cr, c.x[i], yy);
                    started = true;
                }
                // Each part is stroked separately so that it keeps its own dash setting.
                cairo_stroke(cr);
            }
        }
        cairo_set_dash(cr, nullptr, 0, 0);
        cairo_restore(cr);

        // Keys: a mark of the key's kind on every component, its value beside it, and
        // its time on the axis; labels that would run into the one before are left out.
        plot_font(cr, 9.5);
        // These hold where the last time label and each component's last value label ended, for
        // the overlap checks below.
        double time_label_end = -1e9;
        std::vector<double> value_label_end(panel.curves.size(), -1e9);
        for (const ParamPlot::Key& key : panel.keys) {
            const double t = double(key.scene_time);
            // Keys outside the plotted span get no mark and no label.
            if (t < axis.from || t > axis.to) continue;
            const double kx = axis.x_of(t);
            for (size_t c = 0; c < panel.curves.size() && c < key.values.size(); ++c) {
                const ParamPlot::Curve& curve = panel.curves[c];
                const double ky = panel.y_of(key.values[c]);
                if (!std::isfinite(ky)) continue;
                const double r = 4;
                // Hold wins over linear when both flags are set; any other key is drawn as a
                // diamond.
                if (key.flags & AnimKeyC::kHold) {
                    cairo_rectangle(cr, kx - r, ky - r, 2 * r, 2 * r);
                } else if (key.flags & AnimKeyC::kLinear) {
                    cairo_move_to(cr, kx, ky - r - 1);
                    cairo_line_to(cr, kx + r + 0.5, ky + r - 1);
                    cairo_line_to(cr, kx - r - 0.5, ky + r - 1);
                    cairo_close_path(cr);
                } else {
                    cairo_move_to(cr, kx, ky - r - 1);
                    cairo_line_to(cr, kx + r + 1, ky);
                    cairo_line_to(cr, kx, ky + r + 1);
                    cairo_line_to(cr, kx - r - 1, ky);
                    cairo_close_path(cr);
                }
                cairo_set_source_rgb(cr, curve.red, curve.green, curve.blue);
                // fill_preserve keeps the path, so the same shape is then outlined in dark grey.
                cairo_fill_preserve(cr);
                cairo_set_source_rgb(cr, 0.1, 0.1, 0.1);
                cairo_set_line_width(cr, 0.8);
                cairo_stroke(cr);
                // Any nonzero ease in or out adds a ring in the curve's colour.
                if (key.ease_in != 0 || key.ease_out != 0) {
                    cairo_arc(cr, kx, ky, r + 3.5, 0, 2 * M_PI);
                    cairo_set_source_rgb(cr, curve.red, curve.green, curve.blue);
                    cairo_set_line_width(cr, 1);
                    cairo_stroke(cr);
                }
                const std::string label = number_text(key.values[c]);
                // The label is left out when it would start before the same component's previous
                // label ends, or would reach into the panel head.
                if (kx + 6 > value_label_end[c] && ky - 7 > top + 4) {
                    cairo_set_source_rgb(cr, 0.2, 0.2, 0.25);
                    value_label_end[c] = kx + 6 + plot_text(cr, kx + 6, ky - 7, label) + 4;
                }
            }
            cairo_set_source_rgb(cr, 0.25, 0.25, 0.3);
            cairo_set_line_width(cr, 1);
            cairo_move_to(cr, std::round(kx) + 0.5, top);
            cairo_line_to(cr, std::round(kx) + 0.5, top - 3);
            cairo_stroke(cr);
            // Shows the key's local time, which matches the info line giving the offset to add.
            // The label is centred on kx and skipped when it would overlap the previous one.
            const std::string tt = std::to_string(key.local_time);
            const double w = plot_text_width(cr, tt);
            if (kx - w / 2 > time_label_end) {
                cairo_set_source_rgb(cr, 0.45, 0.35, 0.1);
                plot_text(cr, kx, top - 5, tt, 0);
                time_label_end = kx + w / 2 + 6;
            }
        }
    }
}

}  // namespace velkaram
