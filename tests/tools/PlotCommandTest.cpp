#include <sys/wait.h>

#include <cairo.h>
#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "demosystem/ClassFactoryC.h"
#include "demosystem/DeviceSetC.h"
#include "demosystem/FileRefListC.h"
#include "document/DocumentSaverC.h"
#include "document/LoadedDocument.h"
#include "gldevice/GLDeviceC.h"
#include "helpers/TempDir.h"
#include "model/ColorParamC.h"
#include "model/DemoSceneC.h"
#include "model/SceneClasses.h"
#include "model/Vector2ParamC.h"
#include "player/BuiltinClasses.h"
#include "velkaram/ContactSheet.h"
#include "velkaram/Description.h"
#include "velkaram/InspectReport.h"
#include "velkaram/ParamPlot.h"
#include "velkaram/TimelinePlot.h"
#include "ui/MessageBox.h"

// `velkaram plot` and `velkaram render --contact-sheet`: the pictures are read back (SVG
// as XML, PNG as pixels) and held against the model's own evaluation and the frames
// the render writes.

using testing_helpers::TempDir;

namespace {

// ToolRun.h's helper is called `velkaram`, like the namespace of the tool's code that
// these tests lay pictures out with; this file runs the tool the same way under
// another name.
struct ToolRun {
    int exit_code = -1;
    std::string out, err;
};

std::string shell_quoted(const std::string& path) { return "'" + path + "'"; }

ToolRun run_tool(const TempDir& dir, const std::string& args) {
    const std::string out = dir.file("stdout.txt"), err = dir.file("stderr.txt");
    const std::string command = std::string("'") + VELKARAM_TOOL + "' " + args + " >'" + out + "' 2>'" + err + "'";
    const int status = std::system(command.c_str());
    ToolRun r;
    r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.out = testing_helpers::read_file(out);
    r.err = testing_helpers::read_file(err);
    return r;
}

std::string example_plugins() { return std::string(VK_PLUGIN_DIR) + "/example"; }
std::string plugins_option() { return " --plugins " + shell_quoted(example_plugins()); }

// Layer "Front" is on [1000, 3000) and [4000, 5000) in scene time (offset 1000); its
// "mover" is on [500, 1500) and [3000, 3500) of the layer's time (offset 500), so it is
// drawn on [1500, 2500) and [4000, 4500), and its local time is scene time - 1500. Its
// position has a smooth key, a linear eased one, a hold one and a smooth one, and
// repeats after the last. Layer "Back" and its "still" are on all the time.
const char kDescription[] = R"({
  "format_version": 1,
  "scene": {
    "length": 8192, "width": 160, "height": 120,
    "background": [0.1, 0.1, 0.3, 1.0],
    "markers": [{"time": 2048, "name": "drop"}],
    "layers": [
      {"name": "Front", "segment": {"offset": 1000, "keys": [0, 2000, 3000, 4000]},
       "effects": [{"class_name": "Box effect", "name": "mover",
                    "segment": {"offset": 500, "keys": [0, 1000, 2500, 3000]},
                    "groups": [
                      {"name": "Transform", "params": [{"name": "Position", "controller": {
                        "after_mode": "repeat",
                        "keys": [
                          {"time": 0, "value": [10, 20], "flags": ["smooth"]},
                          {"time": 1000, "value": [50, -30], "flags": ["linear"], "ease_in": 0.5},
                          {"time": 2000, "value": [80, 0], "flags": ["hold"]},
                          {"time": 3000, "value": [0, 40], "flags": ["smooth"], "tension": 0.4}]}}]},
                      {"name": "Attributes", "params": [{"name": "Colour", "controller": {"keys": [
                          {"time": 0, "value": [1, 0, 0, 1]},
                          {"time": 1500, "value": [0, 1, 0.5, 0.5]}]}}]}]}]},
      {"name": "Back", "segment": {"keys": [0, 8192]},
       "effects": [{"class_name": "Box effect", "name": "still", "segment": {"keys": [0, 8192]}}]}
    ]
  },
  "devices": [{"class_name": "OpenGL Device Driver"}]
}
)";

constexpr int64_t kMoverOffset = 1500;

// The description loaded in this process as the tool loads it.
struct Loaded {
    ClassFactoryC factory;
    LoadedDocument document;
    velkaram::InspectReport report;
    explicit Loaded(const char* description) {
        player::register_builtin_classes(factory);
        factory.load_plugins(example_plugins().c_str());
        register_scene_classes(factory);
        std::vector<uint8_t> bytes;
        velkaram::DescriptionError error;
        EXPECT_TRUE(velkaram::build_description(factory, description, "test.json", ".", bytes, error)) << error.text();
        document = load_document_memory(factory, bytes.data(), bytes.size());
        EXPECT_TRUE(document.loaded());
        velkaram::report_document(report, document.scene(), document.files(), document.devices(), document.music(), {});
    }
};

struct Point {
    double x, y;
};
struct SubPath {
    std::vector<Point> points;
    bool closed = false;
};
struct SvgPath {
    std::string style;
    std::vector<SubPath> subpaths;
};

// Every <path> drawn on the page (not the glyph outlines and clip shapes in <defs>),
// split into subpaths of straight lines; cairo writes nothing else for lines and
// polygons. Subpaths with curves (arcs) are left out.
void collect_paths(const tinyxml2::XMLElement* e, std::vector<SvgPath>& out) {
    for (const tinyxml2::XMLElement* c = e->FirstChildElement(); c; c = c->NextSiblingElement()) {
        const std::string name = c->Name();
        if (name == "defs" || name == "clipPath" || name == "symbol") continue;
        if (name == "path" && c->Attribute("d")) {
            SvgPath path;
            path.style = c->Attribute("style") ? c->Attribute("style") : "";
            std::istringstream d(c->Attribute("d"));
            std::string op;
            bool curved = false;
            while (d >> op) {
                if (op == "M") {
                    if (!path.subpaths.empty() && curved) path.subpaths.pop_back();
                    curved = false;
                    path.subpaths.emplace_back();
                    Point p{};
                    d >> p.x >> p.y;
                    path.subpaths.back().points.push_back(p);
                } else if (op == "L") {
                    Point p{};
                    d >> p.x >> p.y;
                    path.subpaths.back().points.push_back(p);
                } else if (op == "C") {
                    double v;
                    for (int i = 0; i < 6; ++i) d >> v;
                    curved = true;
                } else if (op == "Z") {
                    path.subpaths.back().closed = true;
                }
            }
            if (!path.subpaths.empty() && curved) path.subpaths.pop_back();
            // cairo ends a closed subpath with a move to its start: no subpath of its own.
            path.subpaths.erase(std::remove_if(path.subpaths.begin(), path.subpaths.end(),
                                               [](const SubPath& s) { return s.points.size() < 2; }),
                                path.subpaths.end());
            out.push_back(path);
        }
        collect_paths(c, out);
    }
}

std::vector<SvgPath> read_svg(const std::string& file) {
    tinyxml2::XMLDocument doc;
    EXPECT_EQ(doc.LoadFile(file.c_str()), tinyxml2::XML_SUCCESS) << file;
    std::vector<SvgPath> paths;
    if (doc.RootElement()) collect_paths(doc.RootElement(), paths);
    return paths;
}

bool is_stroke(const SvgPath& p) { return p.style.find("fill:none") != std::string::npos; }
// Filled shapes; cairo writes a fill and the stroke of the same path as one element.
bool is_fill(const SvgPath& p) { return p.style.find("fill:rgb") != std::string::npos; }

double centroid_x(const SubPath& s) {
    double sum = 0;
    for (const Point& p : s.points) sum += p.x;
    return sum / double(s.points.size());
}

bool axis_aligned(const SubPath& s) {
    for (size_t i = 0; i < s.points.size(); ++i) {
        const Point& a = s.points[i];
        const Point& b = s.points[(i + 1) % s.points.size()];
        if (std::fabs(a.x - b.x) > 0.01 && std::fabs(a.y - b.y) > 0.01) return false;
    }
    return true;
}

// The components of a parameter at scene time `ticks`, read straight from the model.
std::vector<double> model_values(ParameterC* p, int64_t ticks) {
    const int32_t local = int32_t(ticks - kMoverOffset);
    if (p->get_type() == ParameterC::kTypeVector2) {
        const Vec2C v = static_cast<Vector2ParamC*>(p)->value_at(local);
        return {v.x, v.y};
    }
    const RgbaC c = static_cast<ColorParamC*>(p)->value_at(local);
    return {c.r, c.g, c.b, c.a};
}

}  // namespace

// The curves in the SVG lie on the model's values: every vertex, and every pixel
// column along the straight runs that cairo merges into one line; the samples cover
// every column; each key is marked at its scene time by the mark of its kind.
// A build keeps the boxes raised on its own thread to itself and leaves the caller's
// recorder in place, on the caller's thread or on a worker: a tool that builds and
// then loads keeps its recorder for the load.
TEST(DescriptionBuild, KeepsTheCallersRecorder) {
    std::vector<std::string> seen;
    ui::ScopedMessageRecorder mine([&seen](const ui::MessageRecord& r) { seen.push_back(r.text); });
    ClassFactoryC factory;
    player::register_builtin_classes(factory);
    register_scene_classes(factory);
    const char* description = R"({"format_version": 1, "scene": {"length": 2048}})";
    auto build = [&] {
        std::vector<uint8_t> bytes;
        velkaram::DescriptionError error;
        EXPECT_TRUE(velkaram::build_description(factory, description, "t.json", ".", bytes, error)) << error.text();
    };
    build();
    std::thread(build).join();
    ui::MessageRecorder current = ui::set_message_recorder(nullptr);
    ASSERT_TRUE(current) << "the build took the caller's recorder away";
    current(ui::MessageRecord{"c", "after the builds", ui::Icon::kNone});
    ui::set_message_recorder(std::move(current));
    EXPECT_EQ(seen, std::vector<std::string>{"after the builds"});
}

TEST(PlotParam, TheSvgCurvesAreTheModelsValuesAndTheKeysSitAtTheirTimes) {
    TempDir dir;
    dir.write("demo.json", kDescription);
    const std::string position = "Front/mover/Transform/Position", colour = "0/0/1/Colour";
    ToolRun run = run_tool(dir, "plot " + shell_quoted(dir.file("demo.json")) + " --param " + shell_quoted(position) +
                                    " --param " + shell_quoted(colour) + " --to 6000 -o " +
                                    shell_quoted(dir.file("curve.svg")) + plugins_option());
    ASSERT_EQ(run.exit_code, 0) << run.err;

    Loaded loaded(kDescription);
    velkaram::ParamPlot plot;
    std::string error;
    ASSERT_TRUE(velkaram::compute_param_plot(loaded.document.scene(), loaded.report.scene, {position, colour}, 0, 6000,
                                             0, plot, error))
        << error;
    ASSERT_EQ(plot.panels.size(), 2u);
    for (const velkaram::ParamPlot::Panel& panel : plot.panels) {
        EXPECT_EQ(panel.path.offset, kMoverOffset);
        for (const velkaram::ParamPlot::Curve& c : panel.curves) {
            // At least one sample in every pixel column of the axis.
            std::vector<bool> seen(size_t(plot.axis.right - plot.axis.left), false);
            for (double x : c.x) seen[std::min(seen.size() - 1, size_t(x - plot.axis.left))] = true;
            EXPECT_EQ(std::count(seen.begin(), seen.end(), false), 0) << panel.title << " " << c.label;
        }
    }

    const std::vector<SvgPath> paths = read_svg(dir.file("curve.svg"));
    size_t curve_points = 0;
    double min_x[2] = {1e9, 1e9}, max_x[2] = {-1e9, -1e9};
    for (const SvgPath& path : paths) {
        // Curves are the strokes with round joins; grid lines and frames have mitred ones.
        if (!is_stroke(path) || path.style.find("stroke-linejoin:round") == std::string::npos) continue;
        for (const SubPath& s : path.subpaths) {
            // The panel the curve is in, by its first point.
            int which = -1;
            for (size_t i = 0; i < plot.panels.size(); ++i)
                if (s.points[0].y >= plot.panels[i].top - 1 && s.points[0].y <= plot.panels[i].bottom + 1) which = int(i);
            ASSERT_GE(which, 0);
            const velkaram::ParamPlot::Panel& panel = plot.panels[size_t(which)];
            const auto off_by = [&](const Point& p, size_t component) {
                const int64_t t = std::llround(plot.axis.ticks_of(p.x));
                return std::fabs(p.y - panel.y_of(model_values(panel.path.parameter, t)[component]));
            };
            // The component this subpath draws: the one it keeps closest to throughout
            // (components may meet at a point).
            size_t component = 0;
            double best = 1e9;
            for (size_t c = 0; c < panel.curves.size(); ++c) {
                double worst = 0;
                for (const Point& p : s.points) worst = std::max(worst, off_by(p, c));
                if (worst < best) best = worst, component = c;
            }
            for (size_t i = 0; i < s.points.size(); ++i) {
                const Point& p = s.points[i];
                EXPECT_LE(off_by(p, component), 1.0) << panel.title << " component " << component << " at x " << p.x;
                ++curve_points;
                min_x[which] = std::min(min_x[which], p.x);
                max_x[which] = std::max(max_x[which], p.x);
                if (i == 0) continue;
                const Point& q = s.points[i - 1];
                if (p.x - q.x < 2) continue;  // a step between two samples, not a merged run
                for (double x = std::ceil(q.x); x < p.x; x += 1) {
                    const Point between{x, q.y + (p.y - q.y) * (x - q.x) / (p.x - q.x)};
                    EXPECT_LE(off_by(between, component), 1.0) << panel.title << " between vertices at x " << x;
                }
            }
        }
    }
    EXPECT_GT(curve_points, 100u);
    for (int i = 0; i < 2; ++i) {
        EXPECT_LE(min_x[i], plot.axis.left + 1);
        EXPECT_GE(max_x[i], plot.axis.right - 1);
    }

    // The position's keys: scene time = local time + 1500, mark by kind.
    struct ExpectedKey {
        int64_t local;
        size_t corners;
        bool square;
    };
    const ExpectedKey keys[] = {{0, 4, false}, {1000, 3, false}, {2000, 4, true}, {3000, 4, false}};
    for (const ExpectedKey& k : keys) {
        const double x = plot.axis.x_of(double(k.local + kMoverOffset));
        int marks = 0;
        for (const SvgPath& path : paths) {
            if (!is_fill(path)) continue;
            for (const SubPath& s : path.subpaths) {
                if (!s.closed || s.points.size() != k.corners || axis_aligned(s) != k.square) continue;
                const double width = std::max_element(s.points.begin(), s.points.end(), [](auto a, auto b) { return a.x < b.x; })->x -
                                     std::min_element(s.points.begin(), s.points.end(), [](auto a, auto b) { return a.x < b.x; })->x;
                if (width < 20 && std::fabs(centroid_x(s) - x) <= 1.0 && s.points[0].y < plot.panels[0].bottom) ++marks;
            }
        }
        // One mark on the x curve and one on the y curve.
        EXPECT_EQ(marks, 2) << "key at local time " << k.local;
    }
}

// The timeline's bars are where the frame walk draws: the layer's segment in scene time
// and the effect's inside it, offsets applied; PNG and PDF come from the same drawing.
TEST(PlotTimeline, BarsStartAndEndWhereTheSegmentsDo) {
    TempDir dir;
    dir.write("demo.json", kDescription);
    ToolRun run = run_tool(dir, "plot " + shell_quoted(dir.file("demo.json")) + " --timeline -o " +
                                    shell_quoted(dir.file("timeline.svg")) + plugins_option());
    ASSERT_EQ(run.exit_code, 0) << run.err;

    Loaded loaded(kDescription);
    const velkaram::TimelinePlot plot = velkaram::layout_timeline(loaded.report.scene, 0, 8192, 0);
    struct Expected {
        size_t lane;
        std::vector<std::pair<int64_t, int64_t>> bars;
    };
    // Lanes: Front, mover, Back, still.
    const Expected expected[] = {{0, {{1000, 3000}, {4000, 5000}}},
                                 {1, {{1500, 2500}, {4000, 4500}}},
                                 {2, {{0, 8192}}},
                                 {3, {{0, 8192}}}};
    ASSERT_EQ(plot.lanes.size(), 4u);
    const std::vector<SvgPath> paths = read_svg(dir.file("timeline.svg"));
    for (const Expected& e : expected) {
        const velkaram::TimelinePlot::Lane& lane = plot.lanes[e.lane];
        ASSERT_EQ(lane.bars.size(), e.bars.size()) << lane.label;
        for (size_t b = 0; b < e.bars.size(); ++b) {
            EXPECT_EQ(lane.bars[b].start, e.bars[b].first) << lane.label;
            EXPECT_EQ(lane.bars[b].end, e.bars[b].second) << lane.label;
            const double x0 = plot.axis.x_of(double(e.bars[b].first)), x1 = plot.axis.x_of(double(e.bars[b].second));
            bool found = false;
            for (const SvgPath& path : paths) {
                if (!is_fill(path)) continue;
                for (const SubPath& s : path.subpaths) {
                    if (!s.closed || s.points.size() != 4 || !axis_aligned(s)) continue;
                    double lo = 1e9, hi = -1e9, top = 1e9, bottom = -1e9;
                    for (const Point& p : s.points)
                        lo = std::min(lo, p.x), hi = std::max(hi, p.x), top = std::min(top, p.y),
                        bottom = std::max(bottom, p.y);
                    found |= std::fabs(lo - x0) <= 0.5 && std::fabs(hi - x1) <= 0.5 && top >= lane.top &&
                             bottom <= lane.bottom;
                }
            }
            EXPECT_TRUE(found) << lane.label << " bar " << e.bars[b].first << " to " << e.bars[b].second;
        }
    }

    for (const char* name : {"timeline.png", "timeline.pdf"}) {
        ToolRun other = run_tool(dir, "plot " + shell_quoted(dir.file("demo.json")) + " --timeline -o " +
                                          shell_quoted(dir.file(name)) + plugins_option());
        ASSERT_EQ(other.exit_code, 0) << other.err;
        const std::string bytes = testing_helpers::read_file(dir.file(name));
        EXPECT_EQ(bytes.substr(0, 4), std::string(name).find("png") != std::string::npos ? "\x89PNG" : "%PDF") << name;
    }
}

// Each failure is one line (a usage error adds where the help is) with its exit code,
// and a picture that was there before is left as it was.
TEST(PlotErrors, OneClearLineAndTheDocumentedExitCode) {
    TempDir dir;
    dir.write("demo.json", kDescription);
    dir.write("old.png", "an earlier picture");
    std::filesystem::create_directory(dir.file("folder.svg"));
    const std::string doc = shell_quoted(dir.file("demo.json")) + plugins_option();
    const std::string old = shell_quoted(dir.file("old.png"));
    struct Case {
        std::string args;
        int exit_code;
        std::string message;
    };
    const Case cases[] = {
        {"plot " + shell_quoted(dir.file("missing.dmo")) + " --timeline -o " + old, 1, "cannot read"},
        {"plot " + doc + " --param Front/mover/Transform/Size -o " + old, 1,
         "no parameter \"Size\" in group 0 \"Transform\"; there are 0 \"Position\", 1 \"Scale\""},
        {"plot " + doc + " --param Front/ghost/Transform/Position -o " + old, 1,
         "no effect \"ghost\" in layer 0 \"Front\"; there are 0 \"mover\""},
        {"plot " + doc + " --param 7/0/0/0 -o " + old, 1, "no layer \"7\" in the scene; there are 0 \"Front\", 1 \"Back\""},
        {"plot " + doc + " --param Front/mover/Attributes/Picture -o " + old, 1, "only numbers, vectors and colours"},
        {"plot " + doc + " --param Front/mover/Position -o " + old, 2, "expected LAYER/EFFECT/GROUP/PARAMETER"},
        {"plot " + doc + " --timeline -o " + shell_quoted(dir.file("no/such/folder/t.svg")), 1,
         "its folder does not exist"},
        {"plot " + doc + " --timeline -o " + shell_quoted(dir.file("folder.svg")), 1, "is a folder"},
        {"plot " + doc + " --timeline -o " + shell_quoted(dir.file("t.gif")), 2, "must end in .png, .svg or .pdf"},
        {"plot " + doc + " --timeline --from 4000 --to 1s -o " + old, 2, "is not after the start"},
        {"plot " + doc + " --timeline --to nowhere -o " + old, 2, "nowhere"},
        {"plot " + doc + " -o " + old, 2, "give --timeline or --param PATH"},
        {"plot " + doc + " --timeline", 2, "-o OUT is required"},
        {"render " + doc + " --contact-sheet " + shell_quoted(dir.file("s.txt")), 2, "must end in .png"},
        {"render " + doc + " --contact-sheet " + old + " --every 0", 2, "--every takes the seconds"},
        {"render " + doc + " --contact-sheet " + old + " --fps 2", 2, "not --fps"},
        {"render " + doc + " --out " + shell_quoted(dir.file("f")) + " --fps 2 --columns 3", 2, "go with --contact-sheet"},
        {"render " + doc + " --contact-sheet " + old + " --thumb 10x", 2, "--thumb takes WIDTHxHEIGHT"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        ToolRun r = run_tool(dir, c.args);
        EXPECT_EQ(r.exit_code, c.exit_code) << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        const size_t lines = size_t(std::count(r.err.begin(), r.err.end(), '\n'));
        EXPECT_EQ(lines, c.exit_code == 2 ? 2u : 1u) << r.err;
        EXPECT_EQ(testing_helpers::read_file(dir.file("old.png")), "an earlier picture");
    }
    // Nothing half-written is left beside the outputs.
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        EXPECT_EQ(entry.path().filename().string().find(".partial-"), std::string::npos) << entry.path();
}

// A document whose tempo or beat division is 0 has no rate for its time: plot refuses
// it with the render's words, and draws nothing.
TEST(PlotErrors, ADocumentWithoutARateIsRefusedAsTheRenderRefusesIt) {
    TempDir dir;
    for (const bool tempo : {true, false}) {
        SCOPED_TRACE(tempo ? "tempo 0" : "beat division 0");
        DemoSceneC scene;
        scene.set_length(4096);
        if (tempo)
            scene.set_tempo(0);
        else
            scene.set_beat_division(0);
        FileRefListC files;
        DeviceSetC devices;
        devices.add_device(new GLDeviceC());
        const std::string doc = dir.file("still.dmo");
        DocumentSaverC::Source source{&files, &scene, &devices, ""};
        ASSERT_EQ(DocumentSaverC::save_file(doc.c_str(), source), 0);
        ToolRun r = run_tool(dir, "plot " + shell_quoted(doc) + " --timeline -o " + shell_quoted(dir.file("t.svg")));
        EXPECT_EQ(r.exit_code, 1);
        EXPECT_EQ(r.err, "velkaram plot: the document's tempo and beat division give its time no rate\n");
        EXPECT_FALSE(std::filesystem::exists(dir.file("t.svg")));
    }
}

namespace {

struct SurfaceRelease {
    void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
using Surface = std::unique_ptr<cairo_surface_t, SurfaceRelease>;

Surface read_png(const std::string& file) {
    Surface s(cairo_image_surface_create_from_png(file.c_str()));
    EXPECT_EQ(cairo_surface_status(s.get()), CAIRO_STATUS_SUCCESS) << file;
    return s;
}

// Channel c (0 red, 1 green, 2 blue) of the pixel at x, y.
int channel(cairo_surface_t* s, int x, int y, int c) {
    const unsigned char* data = cairo_image_surface_get_data(s);
    const uint32_t pixel =
        *reinterpret_cast<const uint32_t*>(data + size_t(y) * size_t(cairo_image_surface_get_stride(s)) + size_t(x) * 4);
    return int((pixel >> (16 - 8 * c)) & 0xFF);
}

// The mean difference between the thumbnail at (tx, ty) and the frame halved by
// averaging each 2 x 2 block.
double thumb_difference(cairo_surface_t* sheet, int tx, int ty, cairo_surface_t* frame) {
    const int w = cairo_image_surface_get_width(frame) / 2, h = cairo_image_surface_get_height(frame) / 2;
    double sum = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 3; ++c) {
                const double box = (channel(frame, 2 * x, 2 * y, c) + channel(frame, 2 * x + 1, 2 * y, c) +
                                    channel(frame, 2 * x, 2 * y + 1, c) + channel(frame, 2 * x + 1, 2 * y + 1, c)) /
                                   4.0;
                sum += std::fabs(box - channel(sheet, tx + x, ty + y, c));
            }
    return sum / (w * h * 3);
}

}  // namespace

// The sheet's thumbnails are the frames `render --out` writes at the same times,
// scaled: each matches its own frame closely and the other frames less.
TEST(ContactSheet, ThumbnailsAreTheRenderedFramesScaled) {
    TempDir dir;
    // A box that crosses the picture in four seconds, so that every frame differs.
    std::string description = kDescription;
    const std::string moving = R"({"name": "Back", "segment": {"keys": [0, 8192]},
       "effects": [{"class_name": "Box effect", "name": "still", "segment": {"keys": [0, 8192]},
                    "groups": [{"name": "Transform", "params": [{"name": "Position", "controller": {"keys": [
                      {"time": 0, "value": [20, 60], "flags": ["linear"]},
                      {"time": 8192, "value": [140, 60], "flags": ["linear"]}]}}]},
                               {"name": "Attributes", "params": [{"name": "Size", "static_value": [40, 40]}]}]}]})";
    const size_t back = description.find(R"({"name": "Back")");
    const size_t end = description.find("\n    ]\n  },", back);
    description.replace(back, end - back, moving);
    dir.write("demo.json", description);
    const std::string doc = shell_quoted(dir.file("demo.dmo"));
    ToolRun build = run_tool(dir, "build " + shell_quoted(dir.file("demo.json")) + " -o " + doc + plugins_option());
    ASSERT_EQ(build.exit_code, 0) << build.err;

    ToolRun frames = run_tool(dir, "render " + doc + " --out " + shell_quoted(dir.file("frames")) +
                                       " --fps 2 --to 4096" + plugins_option());
    ASSERT_EQ(frames.exit_code, 0) << frames.err;
    ToolRun sheet = run_tool(dir, "render " + doc + " --contact-sheet " + shell_quoted(dir.file("sheet.png")) +
                                      " --every 0.5 --to 4096 --thumb 80x60 --columns 3" + plugins_option());
    ASSERT_EQ(sheet.exit_code, 0) << sheet.err;

    // A second sheet of the same name is refused unless it may replace the first.
    const std::string first = testing_helpers::read_file(dir.file("sheet.png"));
    ToolRun again = run_tool(dir, "render " + doc + " --contact-sheet " + shell_quoted(dir.file("sheet.png")) +
                                      " --every 2" + plugins_option());
    EXPECT_EQ(again.exit_code, 1);
    EXPECT_NE(again.err.find("already exists"), std::string::npos) << again.err;
    EXPECT_EQ(testing_helpers::read_file(dir.file("sheet.png")), first);

    velkaram::ContactSheetOptions options;
    options.columns = 3;
    options.thumb_width = 80;
    options.thumb_height = 60;
    const velkaram::ContactSheetLayout layout = velkaram::layout_contact_sheet(options, 160, 120, 4);
    Surface picture = read_png(dir.file("sheet.png"));
    ASSERT_EQ(cairo_image_surface_get_width(picture.get()), layout.width);
    ASSERT_EQ(cairo_image_surface_get_height(picture.get()), layout.height);
    std::vector<Surface> rendered;
    for (int i = 0; i < 4; ++i) rendered.push_back(read_png(dir.file("frames/frame_0000" + std::to_string(i) + ".png")));
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const double own = thumb_difference(picture.get(), layout.cell_x(i), layout.cell_y(i), rendered[size_t(i)].get());
        EXPECT_LT(own, 3.0);
        for (int j = 0; j < 4; ++j) {
            if (j == i) continue;
            EXPECT_GT(thumb_difference(picture.get(), layout.cell_x(i), layout.cell_y(i), rendered[size_t(j)].get()),
                          own + 1.0)
                << "frame " << j;
        }
    }
}

// The sheet's size is computed in 64 bits: sizes whose product overflows an int are
// refused by the size check rather than wrapped into a small or negative sheet.
TEST(ContactSheet, LayoutOfSizesBeyondAnIntIsExact) {
    struct Case {
        int thumb_width, thumb_height, columns, frame_width, frame_height, frames;
        int64_t width, height;
    };
    const Case cases[] = {
        // A million frames in one column of the largest thumbnails.
        {4096, 4096, 1, 640, 480, 1000000, 16 + 4112, 40 + int64_t(1000000) * (4096 + 30 + 16)},
        // A frame's shape that makes the thumbnail taller than any sheet.
        {4096, 0, 1, 1, 1000000, 600000, 16 + 4112, 40 + int64_t(600000) * (32768 + 30 + 16)},
    };
    for (const Case& c : cases) {
        velkaram::ContactSheetOptions options;
        options.thumb_width = c.thumb_width;
        options.thumb_height = c.thumb_height;
        options.columns = c.columns;
        const velkaram::ContactSheetLayout layout =
            velkaram::layout_contact_sheet(options, c.frame_width, c.frame_height, c.frames);
        EXPECT_EQ(layout.width, c.width);
        EXPECT_EQ(layout.height, c.height);
        EXPECT_GT(layout.height, int64_t(INT32_MAX));
    }
}
