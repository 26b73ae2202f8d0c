/*
 * Turns key presses in the player's window into changes to the transport, the overlay and the
 * screen mode, and reports each change as a status line. Between presses the object keeps the
 * loop's two ends and whether the loop is on. Only [, ], and L touch those, and the transport's
 * loop always follows them.
 */
#include "velkaram/PreviewKeys.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "demosystem/DeviceSetC.h"
#include "demosystem/FamilyIdentC.h"
#include "demosystem/GraphicsDeviceC.h"
#include "model/DemoSceneC.h"
#include "model/TimeSpec.h"
#include "platform/DisplayMode.h"
#include "platform/GLWindow.h"
#include "player/DemoPlayerC.h"
#include "velkaram/PreviewOverlay.h"
#include "velkaram/StatusLines.h"

namespace velkaram {

// Negative targets are clamped to 0: Left at 0.4 s seeks to the start. The "by" field names the
// key that caused the seek.
void PreviewKeys::seek_to(int32_t ticks, const char* by) {
    demo_.transport().seek(std::max(ticks, 0));
    status_.write(status_.time_fields({{"event", "seek"}, {"by", by}}));
}

void PreviewKeys::on_message(const platform::WindowMessage& m, GraphicsDeviceC& d) {
    if (m.kind != platform::WindowMessageKind::kKeyDown) return;
    DemoSceneC* scene = demo_.scene();
    if (!scene) return;
    player::Transport& transport = demo_.transport();
    // "Now" is read from the music's clock and turned into ticks, so seeks are measured from what
    // is being heard.
    const int32_t now = transport.ticks_of_ms(demo_.music().time_ms());
    const double second = scene_ticks_per_second(*scene);
    // One beat is 256 ticks times the scene's beat division; a division of 4 gives 1024 ticks.
    const double beat = 256.0 * double(scene->get_beat_division());
    const bool shift = m.mods & platform::kModShift;
    switch (m.code) {
    case ' ':
        transport.set_paused(!transport.paused());
        status_.write(status_.time_fields({{"event", "pause"}, {"paused", transport.paused()}}));
        break;
    case platform::kKeyLeft:
        // The step is rounded to the nearest tick, and seek_to clamps the result at 0.
        seek_to(int32_t(std::lround(double(now) - (shift ? beat : second))), shift ? "Shift+Left" : "Left");
        break;
    case platform::kKeyRight:
        seek_to(int32_t(std::lround(double(now) + (shift ? beat : second))), shift ? "Shift+Right" : "Right");
        break;
    case platform::kKeyHome: seek_to(0, "Home"); break;
    case platform::kKeyPageUp:
    case platform::kKeyPageDown: {
        // A little grace back, so that Page Up right after a jump to a marker goes
        // on to the one before instead of finding the same one again.
        const int32_t grace = int32_t(second / 4.0);
        std::optional<int32_t> target;
        // With 1000 ticks a second the grace is 250 ticks: right after a jump to a marker at
        // 10000, Page Up considers only markers below 9750.
        for (int i = 0; i < scene->marker_count(); ++i) {
            const int32_t at = scene->marker_at(i).time;
            // Page Up keeps the latest marker before now minus the grace, and Page Down the
            // earliest marker strictly after now. With no such marker there is neither a seek nor
            // a status line.
            if (m.code == platform::kKeyPageUp ? at < now - grace && (!target || at > *target)
                                               : at > now && (!target || at < *target))
                target = at;
        }
        if (target) seek_to(*target, m.code == platform::kKeyPageUp ? "PageUp" : "PageDown");
        break;
    }
    // Setting either end to now never turns the loop on. It can only turn it off, when the two
    // ends cross.
    case '[':
    case ']':
        (m.code == '[' ? loop_start_ : loop_end_) = now;
        // A loop whose start is no longer before its end is no loop.
        if (loop_on_) {
            loop_on_ = loop_start_ < loop_end_;
            transport.set_loop(loop_on_ ? loop_start_ : 0, loop_on_ ? loop_end_ : 0);
        }
        loop_status();
        break;
    case 'l':
        // L turns the loop on only when start is before end. With both ends at their initial 0, L
        // leaves the loop off and still writes the loop line.
        loop_on_ = !loop_on_ && loop_start_ < loop_end_;
        transport.set_loop(loop_on_ ? loop_start_ : 0, loop_on_ ? loop_end_ : 0);
        loop_status();
        break;
    case '\t': overlay_.toggle_status(); break;
    case 'f': toggle_fullscreen(d); break;
    default: break;
    }
}

void PreviewKeys::loop_status() {
    status_.write(status_.time_fields({{"event", "loop"}, {"on", loop_on_}, {"start", loop_start_}, {"end", loop_end_}}));
}

void PreviewKeys::toggle_fullscreen(GraphicsDeviceC& d) {
    bool ok;
    // Leaving full screen goes back to a window. Entering it uses the --size values, or the
    // layout's size when they are 0, at the desktop's bit depth.
    if (fullscreen_now()) {
        ok = d.set_windowed();
    } else {
        const int32_t w = width_ ? width_ : demo_.scene()->get_width();
        const int32_t h = height_ ? height_ : demo_.scene()->get_height();
        ok = d.set_fullscreen(w, h, platform::desktop_mode().bits_per_pixel);
    }
    // "on" is read after the change, so it reports the real state, and "changed" is whether the
    // device call succeeded.
    status_.write({{"event", "fullscreen"}, {"on", fullscreen_now()}, {"changed", ok}});
}

// Looks up the graphics device in the player's device set. Any missing step (no set, no device, no
// window) means not full screen.
bool PreviewKeys::fullscreen_now() {
    DeviceSetC* devices = demo_.device_set();
    DeviceIfaceC* first = devices ? devices->find_by_family(family::kGraphicsDevice) : nullptr;
    platform::GLWindow* w = first ? static_cast<GraphicsDeviceC*>(first)->get_window() : nullptr;
    return w && w->is_fullscreen();
}

}  // namespace velkaram
