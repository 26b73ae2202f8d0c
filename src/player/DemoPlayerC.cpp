#include "player/DemoPlayerC.h"

#include "platform/Clock.h"
#include "platform/Music.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>

#include "demosystem/Box2C.h"
#include "demosystem/ChunkReaderC.h"
#include "demosystem/DemoInterfaceC.h"
#include "demosystem/MusicSourceC.h"
#include "demosystem/DeviceSetC.h"
#include "demosystem/FamilyIdentC.h"
#include "demosystem/FileRefListC.h"
#include "demosystem/FrameTimeC.h"
#include "demosystem/GraphicsDeviceC.h"
#include "demosystem/GraphicsViewportC.h"
#include "document/LoadedDocument.h"
#include "model/DemoSceneC.h"
#include "model/SceneClasses.h"
#include "model/FrameWalk.h"
#include "platform/Clock.h"
#include "platform/DisplayMode.h"
#include "platform/GLWindow.h"
#include "platform/Music.h"
#include "ui/MessageBox.h"

namespace {

// The process's application handle, as the last init was given it.
void* g_instance = nullptr;

// The control identifier the device windows get (they are top-level windows here, so
// nothing uses it).
constexpr int kDeviceChildId = 123;

// Everything the device's clear can clear; the device ignores the bit above its three.
constexpr uint32_t kClearAll = 15;

// Ticks per millisecond x 1000 per beat of the beat division: 256 / 60.
constexpr double kTicksPerBeatSecond = 4.266666666666667;

}  // namespace

DemoPlayerC::DemoPlayerC() = default;

DemoPlayerC::~DemoPlayerC() {
    release_roots();
    // The notifier, the strings and last the factory follow as members, in that order.
}

void* DemoPlayerC::instance() { return g_instance; }

// The player's music as effects see it: the file it plays (or would play, in a render
// without sound) and the time of the frame being drawn.
class DemoPlayerC::MusicSource : public MusicSourceC {
public:
    explicit MusicSource(DemoPlayerC& player) : player_(player) {}
    const char* music_path() override {
        path_.clear();
        if (player_.music_file_given_) {
            path_ = player_.music_file_;
        } else {
            std::string folder = player_.music_folder_;
            if (folder.empty() && player_.demo_ && player_.demo_->get_document_folder())
                folder = player_.demo_->get_document_folder();
            for (const std::string& candidate : player::music_file_candidates(player_.music_name_, folder)) {
                std::error_code ec;
                if (std::filesystem::is_regular_file(candidate, ec)) {
                    path_ = candidate;
                    break;
                }
            }
        }
        return path_.c_str();
    }
    int32_t demo_time() override { return player_.drawing_time_; }

private:
    DemoPlayerC& player_;
    std::string path_;
};

void DemoPlayerC::hold_music_source() { demo_->hold(new MusicSource(*this)); }

bool DemoPlayerC::init(void* instance, bool fullscreen) {
    // A second init starts from new roots; the old ones must not leak.
    release_roots();
    fullscreen_ = fullscreen;
    g_instance = instance;

    scene_ = new DemoSceneC();
    files_ = new FileRefListC();
    devices_ = new DeviceSetC();
    time_base_ = new FrameTimeC(scene_->get_tempo(), scene_->get_beat_division(), scene_->get_grid_a());
    demo_ = new DemoInterfaceC(devices_, time_base_, files_, &factory_);
    hold_music_source();
    notifier_.set(scene_, demo_);

    // The demo system's own scene classes come after the plugins; a second init finds
    // them registered.
    register_scene_classes(factory_);
    return true;
}

void DemoPlayerC::set_resolution(int32_t width, int32_t height) {
    width_ = width;
    height_ = height;
}

void DemoPlayerC::set_progress_callback(void (*callback)(float)) { progress_ = callback; }

void DemoPlayerC::set_window_size(int32_t width, int32_t height) {
    window_width_ = width > 0 && height > 0 ? width : 0;
    window_height_ = width > 0 && height > 0 ? height : 0;
}

bool DemoPlayerC::loader_target(DocumentLoaderC::Target& target) {
    if (!scene_ || !files_ || !devices_) return false;
    target.factory = &factory_;
    target.file_list = files_;
    target.scene = scene_;
    target.devices = devices_;
    target.music_name = &music_name_;
    target.default_device_class = &default_device_class_;
    target.default_device_name = &default_device_name_;
    if (progress_) target.progress = [callback = progress_](float share) { callback(share); };
    target.boxes = [](const LoadBox& box) { ui::message_box(box.caption.c_str(), box.text.c_str(), ui::Icon::kError); };
    return true;
}

int DemoPlayerC::load_document(const void* block, uint32_t size) {
    DocumentLoaderC::Target target;
    if (!loader_target(target)) return kChunkNotOpen;
    DocumentLoaderC loader(std::move(target));
    const int result = loader.load_document(block, size);
    say_load_failure(loader.failure());
    return result;
}

int DemoPlayerC::load_document_file(const char* path) {
    DocumentLoaderC::Target target;
    if (!loader_target(target) || !path) return kChunkNotOpen;
    DocumentLoaderC loader(std::move(target));
    const int result = loader.load_document_file(path);
    say_load_failure(loader.failure());
    return result;
}

void DemoPlayerC::say_load_failure(const std::string& failure) {
    load_failure_ = failure;
    // The box says only that the load failed; where the document is damaged goes
    // beside it, for whoever reads the program's output.
    if (!failure.empty())
        std::fprintf(stderr, "%s: the document is damaged: %s\n", program_invocation_short_name, failure.c_str());
}

bool DemoPlayerC::open_music() {
    return music_file_given_ ? music_.open_music(music_file_) : music_.open_music(music_name_, music_folder_);
}

void DemoPlayerC::reopen_music() {
    const double at = music_.time_ms();
    const bool was_paused = music_.paused();
    music_.stop_music();
    // The stream of before goes even when there is none to open now (open_music keeps
    // an open stream when it is given no name).
    music_.close_stream();
    open_music();
    start_clock();
    music_.seek(at);
    if (was_paused) music_.pause();
}

void DemoPlayerC::start_clock() {
    music_.start_clock();
    // In double from the start: the product of two stored words must not overflow.
    transport_.set_tick_factor(
        scene_ ? double(scene_->get_beat_division()) * double(scene_->get_tempo()) * kTicksPerBeatSecond : 0.0);
}

int32_t DemoPlayerC::get_time_ms() { return music_.get_time_ms(); }

void DemoPlayerC::stop_music() { music_.stop_music(); }

int DemoPlayerC::run() {
    if (!scene_ || !files_ || !devices_ || !time_base_ || !demo_) return -1;
    // A tempo or beat division of 0 or below plays too: the tick factor is then 0 (the
    // first frame stands) or negative (the time runs back from 0), the end is never
    // reached and the run lasts until it is stopped. Every conversion stays defined:
    // the transport holds the time to its range and answers 0 ms without a rate.

    // Frames on a frame clock do not follow real time, so no sound could follow them.
    if (!transport_.on_frame_clock()) open_music();
    time_base_->set(scene_->get_tempo(), scene_->get_beat_division(), scene_->get_grid_a());

    if (!open_devices()) {
        music_.shutdown();
        return -1;
    }
    DocNotifierC::initialise_document(scene_, demo_, 1);
    DeviceIfaceC* first = devices_->find_by_family(family::kGraphicsDevice);
    if (!first) {
        music_.shutdown();
        return -1;
    }

    // Room for the reports of an hour and more of music, kept only when asked for.
    constexpr size_t kMixLogCapacity = size_t(1) << 17;
    if (stats_ && music_.music_on()) platform::music_keep_mix_log(kMixLogCapacity);
    start_clock();
    play_frames(*static_cast<GraphicsDeviceC*>(first));
    if (end_hook_) {
        static_cast<GraphicsDeviceC*>(first)->activate();
        end_hook_(*static_cast<GraphicsDeviceC*>(first));
    }
    if (stats_ && music_.music_on()) {
        stats_->set_mix_log(platform::music_mix_log(), platform::music_frequency());
        platform::music_keep_mix_log(0);
    }
    stop_music();
    release_roots();
    music_.shutdown();
    return 0;
}

bool DemoPlayerC::open_devices() {
    const int32_t w = scene_->get_width();
    const int32_t h = scene_->get_height();
    const Box2C layout(0.0f, 0.0f, float(w), float(h));
    for (int32_t i = 0; i < devices_->get_device_count(); ++i) {
        DeviceIfaceC* device = devices_->get_device(i);
        if (!device || !(device->family_ident() == family::kGraphicsDevice)) continue;
        auto* graphics = static_cast<GraphicsDeviceC*>(device);
        const int bits = platform::desktop_mode().bits_per_pixel;
        if (DeviceIfaceC* view = graphics->query_interface(family::kViewport)) {
            auto* viewport = static_cast<GraphicsViewportC*>(view);
            viewport->set_layout_rect(layout);
            viewport->set_view_rect(layout);
        }
        if (fullscreen_) {
            if (width_ == 0 || height_ == 0) {
                width_ = w;
                height_ = h;
            }
            if (!graphics->init(g_instance, nullptr, kDeviceChildId, GraphicsDeviceC::kModeFullscreen, width_,
                                height_, bits, &notifier_)) {
                ui::message_box("Error", "Could not initialise graphics device (init fullscreen).");
                return false;
            }
        } else {
            // A window of the layout's size whatever resolution was chosen, unless a
            // window size was asked for (rendering).
            const int32_t ww = window_width_ ? window_width_ : w;
            const int32_t wh = window_height_ ? window_height_ : h;
            if (!graphics->init(g_instance, nullptr, kDeviceChildId, GraphicsDeviceC::kModeWindowed, ww, wh, bits,
                                &notifier_)) {
                ui::message_box("Error", "Could not initialise graphics device (init windowed).");
                return false;
            }
        }
        // The viewport's projection and scissor are those of the effect that set them
        // last, and the first frame would inherit the initial ones: a one-pixel scissor.
        // It starts with the layout shown whole instead, now that the window has its size.
        if (DeviceIfaceC* view = graphics->query_interface(family::kViewport))
            static_cast<GraphicsViewportC*>(view)->set_pixel_ortho(layout, -1.0f, 1.0f);
    }
    return true;
}

bool DemoPlayerC::stop_requested(GraphicsDeviceC& d) {
    platform::WindowMessage message;
    for (platform::GLWindow* window; (window = d.get_window()) && window->dispatch_next(&message);) {
        if (message.kind == platform::WindowMessageKind::kStop) return true;
        if (message_hook_) message_hook_(message, d);
    }
    return false;
}

void DemoPlayerC::play_frames(GraphicsDeviceC& d) {
    transport_.begin_run();
    for (;;) {
        // Every waiting message first: Esc or a close request during the last frame
        // ends the run before another frame is drawn.
        if (stop_requested(d)) break;
        if (frame_hook_) {
            d.activate();
            frame_hook_(d);
        }
        // Read every frame: a hook may have replaced the document.
        const player::Transport::Frame frame = transport_.next_frame(scene_->get_length());
        if (frame.ends) break;
        const int32_t t = frame.time;
        if (stats_) stats_->frame(frame.taken, t, frame.ms, frame.on_music);
        time_base_->set_frame_mode(1);
        d.activate();
        d.begin_draw();
        d.clear(kClearAll, scene_->get_background(), 1.0f, 0);
        d.push_state();
        drawing_time_ = t;
        std::exception_ptr failure;
        if (!draw_failure_hook_) {
            draw_frame(*scene_, t);
        } else {
            try {
                draw_frame(*scene_, t);
            } catch (...) {
                failure = std::current_exception();
            }
        }
        d.pop_state();
        // Before the overlay, so that the frame that failed already says why.
        if (failure) draw_failure_hook_(failure, d, t);
        if (overlay_) overlay_(d, t);
        d.end_draw();
        if (frame_observer_) frame_observer_(d, t);
        d.flush();
    }
}

bool DemoPlayerC::swap_document(LoadedDocument& next, GraphicsDeviceC& device) {
    if (!scene_ || !files_ || !demo_ || !next.loaded()) return false;
    device.activate();
    const int32_t old_width = scene_->get_width(), old_height = scene_->get_height();
    DemoSceneC* scene = scene_;
    FileRefListC* files = files_;
    next.exchange_roots(scene, files, music_name_);
    scene_ = scene;
    files_ = files;
    // The interface names its file list for good, so the new document gets one of its
    // own; the old one stays until the old document, whose items may reach it while
    // they are freed, is gone.
    DemoInterfaceC* old_demo = demo_;
    demo_ = new DemoInterfaceC(devices_, time_base_, files_, &factory_);
    hold_music_source();
    if (const char* folder = old_demo->get_document_folder()) demo_->set_document_folder(folder);
    notifier_.set(scene_, demo_);
    // The clock runs in milliseconds, so a new tempo maps the same heard position to
    // the new document's ticks.
    time_base_->set(scene_->get_tempo(), scene_->get_beat_division(), scene_->get_grid_a());
    transport_.set_tick_factor(double(scene_->get_beat_division()) * double(scene_->get_tempo()) * kTicksPerBeatSecond);
    if (scene_->get_width() != old_width || scene_->get_height() != old_height) {
        // The window keeps its size; the new layout is fitted into it, shown whole as a
        // run's first frame shows it.
        const Box2C layout(0.0f, 0.0f, float(scene_->get_width()), float(scene_->get_height()));
        if (DeviceIfaceC* view = device.query_interface(family::kViewport)) {
            static_cast<GraphicsViewportC*>(view)->set_layout_rect(layout);
            static_cast<GraphicsViewportC*>(view)->set_pixel_ortho(layout, -1.0f, 1.0f);
        }
    }
    DocNotifierC::initialise_document(scene_, demo_, 1);
    next = LoadedDocument();
    delete old_demo;
    return true;
}

void DemoPlayerC::release_roots() {
    // The document first, while the devices (and their contexts) still exist for the
    // effects and items that free device resources; then the devices, which close
    // their windows and give the display its mode back.
    if (scene_) scene_->release();
    scene_ = nullptr;
    if (files_) files_->release();
    files_ = nullptr;
    delete devices_;
    devices_ = nullptr;
    delete time_base_;
    time_base_ = nullptr;
    // It holds the objects registered with it, which may come from plugin libraries.
    delete demo_;
    demo_ = nullptr;
    notifier_.set(nullptr, nullptr);
}
