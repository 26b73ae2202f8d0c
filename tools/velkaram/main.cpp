/*
 * Entry point of the command-line tool. It treats argv[1] as either a global option, "help", or a
 * command name. It passes the rest of argv to that command's run function so that the command sees
 * its own name as argv[0]. Usage errors exit with 2, and the help and version paths exit with 0.
 */
#include <cstdio>
#include <cstring>
#include <vector>

#include "velkaram/ArchiveCommand.h"
#include "velkaram/ChunksCommand.h"
#include "velkaram/ClassesCommand.h"
#include "velkaram/DescriptionCommand.h"
#include "velkaram/ImageCommand.h"
#include "velkaram/InspectCommand.h"
#include "velkaram/LightwaveCommand.h"
#include "velkaram/NewPluginCommand.h"
#include "velkaram/PlotCommand.h"
#include "velkaram/PreviewCommand.h"
#include "velkaram/RenderCommand.h"
#include "velkaram/ToolCommand.h"
#include "velkaram/TracksCommand.h"
#include "velkaram/VideoCommand.h"

// The command-line tool around the player. Each subcommand lives in its own unit and
// has one line in this table; the help, `velkaram help COMMAND` and the dispatch all
// read it.
namespace {

// The usage text lists the commands in this order. Names must be distinct, because find_command
// stops at the first match.
const velkaram::ToolCommand kCommands[] = {
    {"archive", "list, extract, pack and append the archives that carry a demo", velkaram::run_archive_command},
    {"build", "build a demo document from its JSON description", velkaram::run_build_command},
    {"classes", "list the classes with their kinds, parameter groups and parameters", velkaram::run_classes_command},
    {"chunks", "check a demo document and print its chunk tree", velkaram::run_chunks_command},
    {"decompile", "describe a demo document in JSON, the files it carries written beside", velkaram::run_decompile_command},
    {"image", "show pictures as the player's codecs read them, convert them to TGA or PCX", velkaram::run_image_command},
    {"inspect", "load a demo document as the player does and show what it holds", velkaram::run_inspect_command},
    {"lwo", "read a LightWave object and show its layers, surfaces and clips", velkaram::run_lwo_command},
    {"lws", "read a LightWave scene with its objects and show its items", velkaram::run_lws_command},
    {"new-plugin", "write a plugin project that builds against the installed plugin kit", velkaram::run_new_plugin_command},
    {"plot", "draw a demo's timeline or its parameters' curves as PNG, SVG or PDF", velkaram::run_plot_command},
    {"preview", "play a description or document, reloading it as you save, under your keys", velkaram::run_preview_command},
    {"render", "render a demo document's frames to PNG files or a video", velkaram::run_render_command},
    {"tracks", "show a sync tracker's .track files, export a demo's parameters as them", velkaram::run_tracks_command},
    {"video", "join the video segments of a sharded render into one video", velkaram::run_video_command},
};

// Finds a command by a linear, case-sensitive exact match on its name. Returns null when no name
// matches.
const velkaram::ToolCommand* find_command(const char* name) {
    for (const velkaram::ToolCommand& c : kCommands)
        if (!std::strcmp(name, c.name)) return &c;
    return nullptr;
}

void print_usage(FILE* out) {
    std::fputs("Usage: velkaram COMMAND [options]\n"
               "\n"
               "Tools for the demo system.\n"
               "\n"
               "Commands:\n",
               out);
    // %-14s pads each name to fourteen columns so the summaries line up. "help [COMMAND]" is
    // exactly fourteen characters.
    for (const velkaram::ToolCommand& c : kCommands) std::fprintf(out, "  %-14s  %s\n", c.name, c.summary);
    std::fprintf(out, "  %-14s  %s\n", "help [COMMAND]", "show this text, or a command's own help");
    std::fputs("\n"
               "Options:\n"
               "  --help          show this text\n"
               "  --version       show the version\n"
               "\n"
               "Run 'velkaram COMMAND --help' for a command's own options.\n",
               out);
}

// Exits with 2, the same code as the other usage errors in main.
int unknown_command(const char* name) {
    std::fprintf(stderr, "velkaram: unknown command \"%s\"\nTry 'velkaram --help' for the commands.\n", name);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    // With no argument at all, the tool prints a hint rather than the full usage.
    if (argc < 2) {
        std::fputs("velkaram: which command?\nTry 'velkaram --help' for the commands.\n", stderr);
        return 2;
    }
    const char* name = argv[1];
    if (!std::strcmp(name, "--help") || !std::strcmp(name, "-h")) {
        print_usage(stdout);
        return 0;
    }
    if (!std::strcmp(name, "--version")) {
        std::printf("velkaram %s\n", VELKARAM_VERSION);
        return 0;
    }
    // "help" on its own prints the usage, and "help NAME ..." asks that command for its help.
    if (!std::strcmp(name, "help")) {
        if (argc == 2) {
            print_usage(stdout);
            return 0;
        }
        // `help archive pack` is `archive pack --help`: the words name a command and
        // its subcommands.
        const velkaram::ToolCommand* c = find_command(argv[2]);
        if (!c) return unknown_command(argv[2]);
        // This is a writable array because run takes char* entries, as argv does.
        char help[] = "--help";
        // The command's argv starts at its own name. For example, "velkaram help archive pack"
        // becomes {"archive", "pack", "--help", null} with a count of 3.
        std::vector<char*> command_argv(argv + 2, argv + argc);
        // Any option among the words is refused, so only names of commands and subcommands reach
        // the command with --help.
        for (char* word : command_argv)
            if (word[0] == '-') {
                std::fprintf(stderr, "velkaram help: \"%s\" is not a command\nTry 'velkaram --help' for the commands.\n",
                             word);
                return 2;
            }
        command_argv.push_back(help);
        // The null end matches argv's form, and the count passed to run leaves it out.
        command_argv.push_back(nullptr);
        return c->run(int(command_argv.size() - 1), command_argv.data());
    }
    // argv + 1 makes the command's name its argv[0].
    if (const velkaram::ToolCommand* c = find_command(name)) return c->run(argc - 1, argv + 1);
    return unknown_command(name);
}
