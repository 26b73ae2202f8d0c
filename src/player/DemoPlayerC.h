#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <string>

#include "demosystem/ClassFactoryC.h"
#include "demosystem/ClassIdentC.h"
#include "document/DocumentLoaderC.h"
#include "player/DocNotifierC.h"
#include "player/MusicClock.h"
#include "player/PlaybackStats.h"
#include "player/Transport.h"

class DemoInterfaceC;
class LoadedDocument;
class DemoSceneC;
class DeviceSetC;
class FileRefListC;
class FrameTimeC;
class GraphicsDeviceC;
namespace PluginClass {
class ClassDescC;
}
namespace platform {
struct WindowMessage;
}

// The player's demo system: it owns the class factory, the document's root objects
// (scene, file list) and the services effects reach through the demo interface
// (device set, time base), loads the demo document into them and plays it. Its run
// loop is the one loop of every run, played, rendered or previewed: each frame's time
// comes from its transport, and what a caller adds to a frame goes through the hooks.
//
// Life: construct -> register classes and load plugins -> init -> load a document ->
// run (which releases the document and the devices at its end) -> destroy, which
// frees the plugin libraries last.
class DemoPlayerC {
public:
    // Called once per drawn frame, after the frame is complete and before it is
    // presented, with the device that drew it and the frame's demo time in ticks. The
    // device's context is current: the frame can be read back from the back buffer.
    using FrameObserver = std::function<void(GraphicsDeviceC& device, int32_t time)>;
    // Every message the device's window dispatches, after the device's own procedure
    // has seen it (keys for whoever drives the run).
    using MessageHook = std::function<void(const platform::WindowMessage& message, GraphicsDeviceC& device)>;
    // Called between two frames, before the next frame's time is taken, with the
    // device's context current: the moment to change the document or the clock.
    using FrameHook = std::function<void(GraphicsDeviceC& device)>;
    // Called when drawing the document's frame throws (an effect that cannot draw),
    // with what was thrown, the device (its context current) and the frame's demo time.
    using DrawFailureHook =
        std::function<void(const std::exception_ptr& failure, GraphicsDeviceC& device, int32_t time)>;

    DemoPlayerC();
    // Releases whatever root objects remain, then the notifier and the strings, and
    // last the factory with its plugin libraries.
    ~DemoPlayerC();
    DemoPlayerC(const DemoPlayerC&) = delete;
    DemoPlayerC& operator=(const DemoPlayerC&) = delete;

    // Creates the root objects and services and registers the player's scene classes
    // (after the plugins). Always true. `instance` is the application's handle where
    // the platform has one; it is passed on to the graphics devices.
    bool init(void* instance, bool fullscreen);
    // The full-screen resolution; 0 x 0 (the default) means the document's layout size.
    void set_resolution(int32_t width, int32_t height);
    // Called while a document loads with the share read so far, 0.0 to 1.0; null for none.
    void set_progress_callback(void (*callback)(float));

    void register_class(PluginClass::ClassDescC* descriptor) { factory_.register_class(descriptor); }
    void load_plugins(const char* folder) { factory_.load_plugins(folder); }

    // Load a demo document into the root objects made by init. 0 for a loaded
    // document, else the failure's code after the loader's own box (3 at once, without
    // a box, for an empty block or when init has not run).
    int load_document(const void* block, uint32_t size);
    int load_document_file(const char* path);
    // Why the last load failed where the reader can tell (a damaged chunk, with its
    // offset), also written to stderr beside the box; empty otherwise.
    const std::string& load_failure() const { return load_failure_; }

    // Plays the loaded document until its length is reached or the device window is
    // asked to stop (Esc, a close request). 0 after a completed run; -1 when nothing can
    // be played (no document, no graphics device) or a graphics device fails to open.
    // The root objects are released at the end of a completed run.
    int run();

    // The music of a run: start the sound system and open the document's music; start
    // it (or the clock) and compute the tick factor; milliseconds since the start;
    // stop it.
    bool open_music();
    // The demo's folder, where its music is looked for (music_file_candidates); empty
    // for the current folder.
    void set_music_folder(std::string folder) { music_folder_ = std::move(folder); }
    void start_clock();
    int32_t get_time_ms();
    void stop_music();

    // Replaces the high-resolution counter as the clock in milliseconds (null restores
    // it). Music, when it plays, still gives the time.
    void set_clock_source(std::function<int32_t()> source) { music_.set_clock_source(std::move(source)); }
    void set_frame_observer(FrameObserver observer) { frame_observer_ = std::move(observer); }
    // Drawn over every frame, after the document and before the frame is complete.
    void set_overlay(FrameObserver overlay) { overlay_ = std::move(overlay); }
    void set_message_hook(MessageHook hook) { message_hook_ = std::move(hook); }
    void set_frame_hook(FrameHook hook) { frame_hook_ = std::move(hook); }
    // Called once when the frames of a run end, with the device's context current and
    // the document still there, before the run releases it: for what a caller holds
    // that shares device resources with the document (versions built beside it).
    void set_end_hook(FrameHook hook) { end_hook_ = std::move(hook); }
    // With a hook, a frame whose drawing throws is finished with what it drew so far
    // (overlay, observer and presentation as every frame) and the run goes on: for a
    // caller that shows the failure and keeps playing. Without one (the player, a
    // render) the exception leaves run() as it always did.
    void set_draw_failure_hook(DrawFailureHook hook) { draw_failure_hook_ = std::move(hook); }

    // Where each frame's demo time comes from, and what steers it (a frame clock, seek,
    // pause, loop, hold at the end); left alone, the music or the clock.
    player::Transport& transport() { return transport_; }
    // The file the music is played from, found by the caller (which knows where it
    // looked), instead of the document's name looked up by open_music: from now on every
    // open_music and reopen_music opens this file, and none when it is empty.
    void set_music_file(std::string path) {
        music_file_ = std::move(path);
        music_file_given_ = true;
    }
    // Opens the music again (its file changed, or the document names another) and
    // plays on from the current time, paused if the run is.
    void reopen_music();

    // Replaces the playing document with `next` between two frames, keeping the
    // devices, the clock and its time: `next`'s scene, file list and music name come
    // in and are initialised with the device's context current, and the old document
    // is freed (`next` is left empty). False, with nothing changed, unless a run is
    // playing and `next` loaded.
    bool swap_document(LoadedDocument& next, GraphicsDeviceC& device);
    // Records every frame of the next runs, and the sound output's reports while music
    // plays, into `stats` (not owned; null stops it).
    void set_stats(player::PlaybackStats* stats) { stats_ = stats; }
    // The client size of windowed devices instead of the layout size (0 x 0 restores
    // it); the viewport fits the layout into the window. For rendering at a given size.
    void set_window_size(int32_t width, int32_t height);

    ClassFactoryC& factory() { return factory_; }
    DemoInterfaceC* demo_interface() const { return demo_; }
    DeviceSetC* device_set() const { return devices_; }
    FrameTimeC* time_base() const { return time_base_; }
    FileRefListC* file_list() const { return files_; }
    DemoSceneC* scene() const { return scene_; }
    DocNotifierC& notifier() { return notifier_; }
    bool fullscreen() const { return fullscreen_; }
    const std::string& music_name() const { return music_name_; }
    const ClassIdentC& default_device_class() const { return default_device_class_; }
    const std::string& default_device_name() const { return default_device_name_; }
    double tick_factor() const { return transport_.tick_factor(); }
    int32_t resolution_width() const { return width_; }
    int32_t resolution_height() const { return height_; }
    player::MusicClock& music() { return music_; }

    // The application handle the last init was given.
    static void* instance();

private:
    // Opens every graphics device of the set; false (after the failure's box) when one
    // does not open.
    bool open_devices();
    void initialise_document();
    // The frame loop with device d; ends on its stop message or at the scene's length.
    void play_frames(GraphicsDeviceC& d);
    // Every waiting message of the device's window to its procedure and the message
    // hook; true as soon as the stop message was among them.
    bool stop_requested(GraphicsDeviceC& d);
    // Releases the scene, the file list, the device set, the time base and the demo
    // interface, in that order, and forgets them.
    void release_roots();
    // The loader's view of the root objects; false before init.
    bool loader_target(DocumentLoaderC::Target& target);
    void say_load_failure(const std::string& failure);
    // Gives the demo interface the music source effects find there.
    class MusicSource;
    void hold_music_source();

    // Owned root objects and services; null before init and after a run.
    DemoInterfaceC* demo_ = nullptr;
    DeviceSetC* devices_ = nullptr;
    FrameTimeC* time_base_ = nullptr;
    FileRefListC* files_ = nullptr;
    DemoSceneC* scene_ = nullptr;
    // Declared before everything it outlives: members go in reverse order, so the
    // factory and its plugin libraries go last.
    ClassFactoryC factory_;
    bool fullscreen_ = false;
    std::string music_name_;
    std::string music_folder_;
    ClassIdentC default_device_class_;
    std::string default_device_name_;
    DocNotifierC notifier_;
    // The music state and the start time of a run without music.
    player::MusicClock music_;
    // Gives the run loop its times from music_, and holds the tick factor.
    player::Transport transport_{music_};
    int32_t width_ = 0;
    int32_t height_ = 0;
    void (*progress_)(float) = nullptr;

    FrameObserver frame_observer_;
    FrameObserver overlay_;
    MessageHook message_hook_;
    FrameHook frame_hook_;
    FrameHook end_hook_;
    DrawFailureHook draw_failure_hook_;
    std::string music_file_;
    std::string load_failure_;
    bool music_file_given_ = false;
    player::PlaybackStats* stats_ = nullptr;
    int32_t window_width_ = 0;
    int32_t window_height_ = 0;
    int32_t drawing_time_ = 0;  // the demo time of the frame being drawn
};
