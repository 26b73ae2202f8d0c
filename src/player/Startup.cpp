#include "player/Startup.h"

#include <cstdio>
#include <memory>

#include "archive/ArchiveC.h"
#include "platform/Clock.h"
#include "platform/GLContext.h"
#include "platform/Paths.h"
#include "platform/Video.h"
#include "player/BuiltinClasses.h"
#include "player/DemoPlayerC.h"
#include "player/FrameRecorder.h"
#include "player/PluginStaging.h"
#include "player/RenderProgress.h"
#include "support/Alloc.h"
#include "support/RenderSettings.h"
#include "support/RuntimeException.h"
#include "ui/MessageBox.h"
#include "ui/SettingsDialog.h"

namespace player {

namespace {

// The player shows no progress while the document loads.
void ignore_progress(float) {}

enum class OwnArchive { kNone, kOpen, kDamaged };

// The archive that travels with the player: appended to its own file, else beside it
// with the extension ".316" (".316" appended when the name has none). A file without
// an archive is not shown: the demo then comes from the current directory. A file
// that carries one that cannot be read is damaged (a truncated download, say), and
// playing some other demo.dmo instead would hide that: `where` and `error` say so.
OwnArchive open_own_archive(vexcode::ArchiveC& archive, std::string& where, std::string& error) {
    const std::string exe = platform::executable_path();
    if (exe.empty()) return OwnArchive::kNone;
    std::string sibling = exe;
    size_t slash = sibling.rfind('/');
    size_t dot = sibling.rfind('.');
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash + 1)) sibling.resize(dot);
    sibling += ".316";
    for (const std::string& path : {exe, sibling}) {
        error.clear();
        where = path;
        if (archive.open(path.c_str(), true, error)) return OwnArchive::kOpen;
        if (archive.signature_found()) return OwnArchive::kDamaged;
    }
    where.clear();
    return OwnArchive::kNone;
}

// Frees an archive block when it goes out of scope.
struct BlockGuard {
    uint8_t* block;
    ~BlockGuard() { vexcode::free_bytes(block); }
};

}  // namespace

const char* const kUnknownExceptionText =
    "There was an exception thrown in this application and the programmer\n"
    "was too lazy to catch and handle it or to display a meningful error message.\n"
    "Please return the application back to the store and demand your money back!";

std::string runtime_exception_text(const vexcode::RuntimeException& e) {
    char head[512];
    std::snprintf(head, sizeof head, "'vexcode::RuntimeException' in the application:\nLine %d in source file %s\n\n",
                  e.line(), e.source_file());
    return std::string(head) + e.message();
}

int Startup::run() {
    plugin_folder_ = "plugins";
    if (command_line_.show_dialog) {
        if (!ui::display_available()) {
            // --no-dialog alone would not help: the demo needs a display as well.
            std::fprintf(stderr,
                         "halcyrne: no display to show the settings dialog or the demo on; set DISPLAY, or play "
                         "it headless under Xvfb without sound: SDL_AUDIODRIVER=dummy xvfb-run -a halcyrne "
                         "--no-dialog --windowed\n");
            return -1;
        }
        if (!ui::run_settings_dialog(command_line_.settings)) return 0;
    }
    // A render runs unattended (often from a script, under Xvfb): a box would wait for a
    // click nobody gives. Its boxes are their lines on stderr alone for as long as it
    // runs; in play mode the window shows as well as the line.
    struct WindowsBack {
        bool off;
        ~WindowsBack() {
            if (off) ui::set_message_windows(true);
        }
    } windows_back{command_line_.render};
    if (command_line_.render) ui::set_message_windows(false);
    vexcode::g_render_settings.use_display_lists = command_line_.settings.use_display_lists;
    vexcode::g_render_settings.use_texture_compression = command_line_.settings.use_texture_compression;
    // Rendered frames do not follow the display: waiting for it would only slow them.
    platform::GLContext::set_swap_sync(command_line_.settings.vsync && !command_line_.render
                                           ? platform::GLContext::SwapSync::kOn
                                           : platform::GLContext::SwapSync::kOff);
    return run_protected([this] { return play(); });
}

int Startup::run_protected(const std::function<int()>& body) {
    try {
        return body();
    } catch (const vexcode::RuntimeException& e) {
        ui::message_box(kExceptionCaption, runtime_exception_text(e).c_str(), ui::Icon::kError);
    } catch (...) {
        ui::message_box(kExceptionCaption, kUnknownExceptionText, ui::Icon::kError);
    }
    if (plugins_staged_) delete_plugin_files(plugin_folder_);
    return result_;
}

int Startup::play() {
    // A window beyond what OpenGL draws into is a mistake in the command; say so before
    // the document loads, as for the other options.
    std::string size_error;
    const RenderOptions& render = command_line_.render_options;
    if (command_line_.render && render.width > 0 && !check_render_size(render.width, render.height, size_error)) {
        std::fprintf(stderr, "halcyrne: %s\n", size_error.c_str());
        if (size_error.rfind("--size", 0) != 0) return -1;
        std::fputs("Try 'halcyrne --help' for the options.\n", stderr);
        return 2;
    }

    // With an archive, its "plugins.lst" names the libraries to stage and "demo.dmo" is
    // read from it; without one, both come from the current directory.
    vexcode::ArchiveC archive;
    std::string archive_path, archive_error;
    const OwnArchive own = open_own_archive(archive, archive_path, archive_error);
    if (own == OwnArchive::kDamaged) {
        const std::string text = "The demo archive in \"" + archive_path + "\" is damaged and cannot be read:\n" + archive_error;
        ui::message_box("File system error", text.c_str());
        return -1;
    }
    const bool archive_open = own == OwnArchive::kOpen;
    if (archive_open) {
        int32_t size = 0;
        if (uint8_t* list_block = archive.load("plugins.lst", &size)) {
            BlockGuard guard{list_block};
            const std::string folder = make_plugin_folder();
            delete_plugin_files(folder);
            stage_plugins(folder, parse_plugin_list(reinterpret_cast<const char*>(list_block), size_t(size)), archive);
            // Marked only now: libraries written before a failure stay in the folder,
            // and the next start, which clears it first, removes them.
            plugin_folder_ = folder;
            plugins_staged_ = true;
        }
    }

    auto player = std::make_unique<DemoPlayerC>();
    // The music travels beside the demo: beside the program that carries it, or in the
    // current folder with demo.dmo.
    if (archive_open) player->set_music_folder(platform::parent_folder(archive_path));
    register_builtin_classes(player->factory());
    player->load_plugins(plugin_folder_.c_str());

    const ui::PlayerSettings& s = command_line_.settings;
    if (!player->init(nullptr, s.fullscreen)) {
        ui::message_box("Fatal error", "Unable to init demo-system!");
        return -1;
    }
    if (s.resolution_index >= 0 && s.resolution_index < ui::kResolutionCount)
        player->set_resolution(ui::kResolutions[s.resolution_index].width, ui::kResolutions[s.resolution_index].height);
    player->set_progress_callback(&ignore_progress);

    if (archive_open) {
        int32_t size = 0;
        uint8_t* document = archive.load("demo.dmo", &size);
        if (!document) {
            ui::message_box("File system error", "Unable to load demo data from file system!");
            return -1;
        }
        BlockGuard guard{document};
        if (player->load_document(document, uint32_t(size)) != 0) {
            ui::message_box("Load Error", "Failed to load demo data into demo-system!");
            return -1;
        }
        // Nothing reads the archive after this point.
        archive.close();
    } else if (player->load_document_file("demo.dmo") != 0) {
        ui::message_box("Load Error", "Failed to load file \"demo.dmo\"");
        return -1;
    }

    if (command_line_.render) {
        // A render's frame times are what it took to draw and write each picture.
        PlaybackStats stats;
        if (s.stats) player->set_stats(&stats);
        FrameRecorder recorder(*player, command_line_.render_options);
        RenderProgress progress("halcyrne", stderr, RenderProgress::stream_is_terminal(stderr));
        recorder.set_progress([&progress](int32_t index, int32_t total, int32_t time) {
            progress.frame_written(index, total, time);
        });
        result_ = recorder.record();
        progress.finish();
        const std::string& out_dir = command_line_.render_options.out_dir;
        if (!recorder.removed_files().empty())
            std::fprintf(stderr, "halcyrne: removed %zu frame files of an earlier render from %s\n",
                         recorder.removed_files().size(), out_dir.c_str());
        if (recorder.interrupted()) {
            std::fprintf(stderr, "halcyrne: interrupted: %s of %d written to %s, each of them complete\n",
                         frame_count_text(recorder.frames_written()).c_str(), int(recorder.frames_expected()),
                         out_dir.c_str());
            result_ = kInterruptedExitCode;
        } else if (!recorder.error().empty()) {
            std::fprintf(stderr, "halcyrne: %s\n", recorder.error().c_str());
        } else if (result_ == 0) {
            std::fprintf(stderr, "halcyrne: wrote %s to %s\n", frame_count_text(recorder.frames_written()).c_str(),
                         out_dir.c_str());
        }
        if (s.stats)
            std::fprintf(stderr, "halcyrne: how the render went (frame time: drawing and writing a picture):\n%s",
                         PlaybackStats::text(stats.figures(platform::performance_frequency())).c_str());
    } else {
        PlaybackStats stats;
        if (s.stats) player->set_stats(&stats);
        platform::show_cursor(false);
        result_ = player->run();
        platform::show_cursor(true);
        if (s.stats)
            std::fprintf(stderr, "halcyrne: how the demo played:\n%s%s",
                         PlaybackStats::text(stats.figures(platform::performance_frequency())).c_str(),
                         PlaybackStats::swap_text(platform::GLContext::swap_interval_in_effect()).c_str());
    }

    // Teardown: the demo system (document, devices and, last, the plugin libraries),
    // then the staged libraries, which only a played demo removes at once. The folder
    // stays for the next run.
    player.reset();
    archive.close();
    if (plugins_staged_) {
        delete_plugin_files(plugin_folder_);
        plugins_staged_ = false;
    }
    return result_;
}

}  // namespace player
