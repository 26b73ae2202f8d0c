#include "player/CommandLine.h"

#include <cstdlib>
#include <cstring>

namespace player {

namespace {

// Exactly the two words the help names.
bool parse_switch(const char* value, bool& out) {
    if (!std::strcmp(value, "on")) {
        out = true;
        return true;
    }
    if (!std::strcmp(value, "off")) {
        out = false;
        return true;
    }
    return false;
}

}  // namespace

const char* usage_text() {
    return "Usage: halcyrne [options]\n"
           "\n"
           "Plays the demo. Without options the settings dialog comes first.\n"
           "\n"
           "Options:\n"
           "  --help                      show this text and exit\n"
           "  --version                   show the version and exit\n"
           "  --no-dialog                 skip the settings dialog and play with the\n"
           "                              settings given below (or their defaults)\n"
           "  --fullscreen                play full screen (the default)\n"
           "  --windowed                  play in a window of the demo's own size\n"
           "  --resolution N              full-screen resolution, N from 0 to 7:\n"
           "                              0 400x300, 1 512x384, 2 640x480 (default),\n"
           "                              3 800x600, 4 1024x768, 5 1152x864,\n"
           "                              6 1280x960, 7 1600x1200\n"
           "  --display-lists on|off      OpenGL display lists (default on)\n"
           "  --texture-compression on|off\n"
           "                              OpenGL texture compression (default off)\n"
           "  --vsync on|off              wait for the display's vertical blank before\n"
           "                              showing a frame (default on; adaptive where the\n"
           "                              driver offers it); rendering never waits\n"
           "  --stats                     after the demo, print to stderr the frames drawn,\n"
           "                              the mean and worst frame time, and how closely\n"
           "                              the demo time followed the music heard; after a\n"
           "                              render, the frames and the time each took to draw\n"
           "                              and write\n"
           "\n"
           "Rendering: --render DIR --fps N [--frames K] [--from T] [--to T] [--size WxH]\n"
           "plays the demo on a fixed-step clock, without music, in a window, and writes\n"
           "every frame to DIR as frame_00000.png, frame_00001.png, ... Frame i is drawn at\n"
           "demo time T(from) + i x ticks per second / N. A time T is ticks (4096; 2048\n"
           "ticks are one second at the default tempo 120 and beat division 4), seconds\n"
           "(12.5s), minutes and seconds (0:48.250) or the name of one of the demo's\n"
           "markers. The same demo always renders to the same pictures. Implies\n"
           "--no-dialog and --windowed.\n"
           "  --render DIR                the folder for the pictures (made if missing); a\n"
           "                              folder that holds frames of another render is\n"
           "                              refused\n"
           "  --replace                   remove those frame files first instead\n"
           "  --fps N                     frames per second of demo time (required)\n"
           "  --frames K                  render at most K frames\n"
           "  --from T                    the first frame's time (default 0)\n"
           "  --to T                      no frame at or after T (default: the end)\n"
           "  --size WxH                  window size in pixels (default: the demo's\n"
           "                              layout size, which is fitted into the window);\n"
           "                              at most what the OpenGL implementation draws into\n"
           "Progress goes to stderr; Ctrl-C stops the render after the frame in progress\n"
           "(exit status 130).\n"
           "\n"
           "The settings given also preset the dialog when it is shown.\n"
           "Exit status: 0 after the demo or \"Exit\", 255 when the demo could not\n"
           "be started, played or rendered, 2 for a usage error, 130 for a render\n"
           "stopped by Ctrl-C.\n"
           "Without a sound card: SDL_AUDIODRIVER=dummy plays without sound.\n"
           "Environment: VELKARAM_DEBUG=1 prints developer diagnostics to stderr.\n";
}

bool parse_command_line(int argc, char** argv, CommandLine& out, std::string& error) {
    bool render_option_seen = false;
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        auto value = [&](const char* name) -> const char* {
            if (i + 1 >= argc) {
                error = std::string(name) + " needs a value";
                return nullptr;
            }
            return argv[++i];
        };
        if (!std::strcmp(arg, "--help") || !std::strcmp(arg, "-h")) {
            out.help = true;
        } else if (!std::strcmp(arg, "--version")) {
            out.version = true;
        } else if (!std::strcmp(arg, "--replace")) {
            out.render_options.replace = true;
            render_option_seen = true;
        } else if (!std::strcmp(arg, "--no-dialog")) {
            out.show_dialog = false;
        } else if (!std::strcmp(arg, "--fullscreen")) {
            out.settings.fullscreen = true;
        } else if (!std::strcmp(arg, "--windowed")) {
            out.settings.fullscreen = false;
        } else if (!std::strcmp(arg, "--resolution")) {
            const char* v = value(arg);
            if (!v) return false;
            char* end = nullptr;
            long n = std::strtol(v, &end, 10);
            if (!*v || *end || n < 0 || n >= ui::kResolutionCount) {
                error = std::string("--resolution takes a number from 0 to 7, not \"") + v + "\"";
                return false;
            }
            out.settings.resolution_index = int(n);
        } else if (!std::strcmp(arg, "--stats")) {
            out.settings.stats = true;
        } else if (!std::strcmp(arg, "--vsync")) {
            const char* v = value(arg);
            if (!v) return false;
            if (!parse_switch(v, out.settings.vsync)) {
                error = std::string(arg) + " takes on or off, not \"" + v + "\"";
                return false;
            }
        } else if (!std::strcmp(arg, "--display-lists") || !std::strcmp(arg, "--texture-compression")) {
            const char* v = value(arg);
            if (!v) return false;
            bool& target = arg[2] == 'd' ? out.settings.use_display_lists : out.settings.use_texture_compression;
            if (!parse_switch(v, target)) {
                error = std::string(arg) + " takes on or off, not \"" + v + "\"";
                return false;
            }
        } else if (!std::strcmp(arg, "--render")) {
            const char* v = value(arg);
            if (!v) return false;
            if (!*v) {
                error = "--render needs a folder";
                return false;
            }
            out.render = true;
            out.render_options.out_dir = v;
        } else if (is_render_option(arg)) {
            const char* v = value(arg);
            if (!v || !parse_render_option(arg, v, out.render_options, error)) return false;
            render_option_seen = true;
        } else {
            error = std::string("unknown option \"") + arg + "\"";
            return false;
        }
    }
    if (render_option_seen && !out.render) {
        error = "--fps, --frames, --from, --to, --size and --replace need --render";
        return false;
    }
    if (out.render) {
        if (!check_render_options(out.render_options, error)) return false;
        out.show_dialog = false;
        out.settings.fullscreen = false;
    }
    return true;
}

}  // namespace player
