/*
 * Draws the preview's text over each frame: the error line and notes it holds, wrapped into a dark
 * band at the bottom, and, when Tab has switched it on, a status line near the top. overlay_lines
 * wraps text by character columns. frame_begins measures the time between frames for that line.
 * draw converts window pixels into layout units, so the text keeps its pixel size whatever the
 * window's size.
 */
#include "velkaram/PreviewOverlay.h"

#include <algorithm>
#include <cstdio>

#include "demosystem/FamilyIdentC.h"
#include "demosystem/GraphicsDeviceC.h"
#include "demosystem/GraphicsGuiDrawC.h"
#include "demosystem/RgbaC.h"
#include "model/DemoLayerC.h"
#include "model/DemoSceneC.h"
#include "model/TimeSpanC.h"
#include "model/TimeSpec.h"
#include "platform/BitmapFont.h"
#include "platform/GLHeaders.h"
#include "platform/GLWindow.h"
#include "player/DemoPlayerC.h"
#include "velkaram/BuiltVersion.h"

namespace velkaram {

// Splits at '\n', drops a '\r' before it, turns tabs into spaces, and wraps each line. Text that
// is empty, or only newlines, gives no lines. With 5 columns, "abc def" gives "abc" and "def", and
// "abcdefgh" gives "abcde" and "fgh".
std::vector<std::string> overlay_lines(const std::string& text, size_t columns) {
    std::vector<std::string> lines;
    if (columns == 0) columns = 1;
    size_t start = 0;
    // The <= lets a text that ends in '\n' yield one last empty line, which the loop after this
    // one removes.
    while (start <= text.size() && !text.empty()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        for (char& c : line)
            if (c == '\t') c = ' ';
        // Broken at the last space that fits; a word longer than a line is cut.
        while (line.size() > columns) {
            size_t cut = line.rfind(' ', columns);
            // A space at position 0 is not taken as a break, so that no empty line is made; the
            // line is cut at the column width instead.
            const bool at_space = cut != std::string::npos && cut > 0;
            if (!at_space) cut = columns;
            lines.push_back(line.substr(0, cut));
            // A break at a space drops that space, while a hard cut keeps every character.
            line.erase(0, at_space ? cut + 1 : cut);
        }
        lines.push_back(line);
        start = end + 1;
    }
    while (!lines.empty() && lines.back().empty()) lines.pop_back();
    return lines;
}

PreviewOverlay::PreviewOverlay(DemoPlayerC& demo) : demo_(demo) {}

PreviewOverlay::~PreviewOverlay() = default;

void PreviewOverlay::frame_begins() {
    const double now = now_ms();
    // The first call only records the time, so frame_ms_ keeps its initial value until the second
    // frame.
    if (last_frame_at_ > 0.0) frame_ms_ = now - last_frame_at_;
    last_frame_at_ = now;
}

std::string PreviewOverlay::status_text(int32_t t, bool loop_on) {
    DemoSceneC& scene = *demo_.scene();
    const double second = scene_ticks_per_second(scene);
    // Guards against a beat division of 0. With t = 5000, 1024 ticks a beat and 4 beats a bar,
    // beat is 4, which shows as bar 2, beat 1.
    const int64_t beat_ticks = int64_t(256) * std::max(scene.get_beat_division(), 1);
    const int beats_per_bar = scene.get_grid_b() > 0 ? scene.get_grid_b() : 4;
    const int64_t beat = t / beat_ticks;
    char head[160];
    std::snprintf(head, sizeof head, "%s  bar %lld beat %lld  frame %.1f ms%s%s  layers:",
                  format_time_mss(second > 0 ? double(t) / second : 0.0).c_str(),
                  (long long)(beat / beats_per_bar + 1), (long long)(beat % beats_per_bar + 1), frame_ms_,
                  demo_.transport().paused() ? "  paused" : "", loop_on ? "  loop" : "");
    std::string text = head;
    bool any = false;
    for (int l = 0; l < scene.layer_count(); ++l) {
        DemoLayerC* layer = scene.layer_at(l);
        TimeSpanC* span = layer ? layer->get_time_span() : nullptr;
        if (!span || !span->active_at(t)) continue;
        // The active layers are named in the scene's order, and the first one follows a space
        // instead of a comma.
        text += (any ? ", " : " ") + std::string(layer->get_name());
        any = true;
    }
    if (!any) text += " none";
    return text;
}

void PreviewOverlay::draw(GraphicsDeviceC& d, int32_t t, bool loop_on) {
    // With nothing to show, the GUI is never begun and the font is not opened.
    if (error_line_.empty() && notes_.empty() && !show_status_) return;
    DeviceIfaceC* iface = d.query_interface(family::kGuiDraw);
    if (!iface) return;
    auto* gui = static_cast<GraphicsGuiDrawC*>(iface);
    // The font is tried only once. If it does not open, the GUI keeps its own font and no later
    // frame tries again.
    if (!font_tried_) {
        font_tried_ = true;
        font_ = platform::BitmapFont::open("Courier New", kFontPixels);
        if (font_) gui->set_font(font_.get());
    }
    gui->begin_gui();
    // The text is in window pixels, the drawing in layout units: one pixel is this
    // much of the layout, so that the lines fit whatever the window's size.
    const float layout_w = float(demo_.scene()->get_width()), top = float(demo_.scene()->get_height());
    int window_w = int(layout_w), window_h = int(top);
    if (platform::GLWindow* w = d.get_window()) w->client_size(window_w, window_h);
    // A layout 1280 units wide in a 640-pixel window gives px_x = 2, so one window pixel is two
    // layout units.
    const float px_x = window_w > 0 ? layout_w / float(window_w) : 1.0f;
    const float px_y = window_h > 0 ? top / float(window_h) : 1.0f;
    const float left = 4.0f * px_x;
    // The black copy lies one pixel right and one pixel lower (y grows upward), then the coloured
    // text is drawn on top.
    auto shadowed = [&](float x, float y, const std::string& text, const RgbaC& colour) {
        gui->set_color(RgbaC{0.0f, 0.0f, 0.0f, 1.0f});
        gui->draw_text(Vec2C{x + px_x, y - px_y}, text.c_str());
        gui->set_color(colour);
        gui->draw_text(Vec2C{x, y}, text.c_str());
    };
    // The mistake and the notes at the bottom, each line of them whole, over a dark
    // band that keeps them readable on any picture.
    struct Line {
        std::string text;
        RgbaC colour;
    };
    std::vector<Line> lines;
    // Columns are whole characters of kColumnPixels each, after 8 pixels of margin, and never
    // fewer than 8.
    const size_t columns = size_t(std::max(8, (window_w - 8) / kColumnPixels));
    for (const std::string& l : overlay_lines(error_line_, columns)) lines.push_back({l, RgbaC{1.0f, 0.35f, 0.3f, 1.0f}});
    for (const std::string& note : notes_)
        for (const std::string& l : overlay_lines(note, columns)) lines.push_back({l, RgbaC{1.0f, 0.8f, 0.3f, 1.0f}});
    if (!lines.empty()) {
        const float line_h = float(kFontPixels + 2) * px_y;
        // The band reaches from the bottom up to the height of all its lines plus 6 pixels.
        const float band_top = (float(lines.size()) * line_h + 6.0f * px_y);
        // A 70% black quad is drawn with alpha blending, which is turned off again afterwards.
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glColor4f(0.0f, 0.0f, 0.0f, 0.7f);
        glBegin(GL_QUADS);
        glVertex2f(0.0f, 0.0f);
        glVertex2f(layout_w, 0.0f);
        glVertex2f(layout_w, band_top);
        glVertex2f(0.0f, band_top);
        glEnd();
        glDisable(GL_BLEND);
        // The first line at the top of the band, the last at its bottom.
        float y = band_top - line_h;
        for (const Line& l : lines) {
            // Each line is raised 2 pixels inside its row, and the next line goes one row lower.
            shadowed(left, y + 2.0f * px_y, l.text, l.colour);
            y -= line_h;
        }
    }
    if (show_status_)
        shadowed(left, top - float(kFontPixels + 2) * px_y, status_text(t, loop_on), RgbaC{1.0f, 1.0f, 0.6f, 1.0f});
    gui->end_gui();
}

}  // namespace velkaram
