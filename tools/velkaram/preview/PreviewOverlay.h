#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class DemoPlayerC;
class GraphicsDeviceC;
namespace platform {
class BitmapFont;
}

namespace velkaram {

// The lines of a message over the picture, at most `columns` characters each: one
// line per line of the text (a loader's reason may have several), each broken at
// spaces where it can be, else cut.
std::vector<std::string> overlay_lines(const std::string& text, size_t columns);

// What the preview draws over the picture: the last build's mistake and the playing
// version's notes at the bottom, over a dark band, and on Tab a status line at the top
// (time, bar and beat, frame time, the layers active now).
class PreviewOverlay {
public:
    explicit PreviewOverlay(DemoPlayerC& demo);
    ~PreviewOverlay();
    PreviewOverlay(const PreviewOverlay&) = delete;
    PreviewOverlay& operator=(const PreviewOverlay&) = delete;

    // Between two frames: the time since the last such call is the frame time shown.
    void frame_begins();
    void toggle_status() { show_status_ = !show_status_; }

    // Empty when the last build was good.
    const std::string& error_line() const { return error_line_; }
    void set_error_line(std::string line) { error_line_ = std::move(line); }
    void set_notes(std::vector<std::string> notes) { notes_ = std::move(notes); }

    // Over the frame at demo time `t` of device `d`, whose context is current, before the
    // frame is complete. `loop_on` is said on the status line.
    void draw(GraphicsDeviceC& d, int32_t t, bool loop_on);

private:
    std::string status_text(int32_t t, bool loop_on);

    static constexpr int kFontPixels = 12;
    // A character's advance in the overlay's monospace font, rounded up.
    static constexpr int kColumnPixels = 8;

    DemoPlayerC& demo_;
    std::string error_line_;
    std::vector<std::string> notes_;  // the playing version's boxes and music note
    double last_frame_at_ = 0.0;
    double frame_ms_ = 0.0;
    bool show_status_ = false;
    bool font_tried_ = false;
    std::unique_ptr<platform::BitmapFont> font_;
};

}  // namespace velkaram
