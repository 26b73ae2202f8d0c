#include <cstdio>
#include <cstring>

#include "velkaram/ArchiveCommand.h"
#include "velkaram/ChunksCommand.h"
#include "velkaram/InspectCommand.h"
#include "velkaram/LightwaveCommand.h"
#include "velkaram/RenderCommand.h"
#include "velkaram/ToolCommand.h"

// The command-line tool around the player. Each subcommand lives in its own unit and
// has one line in this table.
namespace {

const velkaram::ToolCommand kCommands[] = {
    {"archive", "list, extract, pack and append the archives that carry a demo", velkaram::run_archive_command},
    {"chunks", "check a demo document and print its chunk tree", velkaram::run_chunks_command},
    {"inspect", "load a demo document as the player does and show what it holds", velkaram::run_inspect_command},
    {"render", "render a demo document's frames to PNG files", velkaram::run_render_command},
    {"lwo", "read a LightWave object and show its layers, surfaces and clips", velkaram::run_lwo_command},
    {"lws", "read a LightWave scene with its objects and show its items", velkaram::run_lws_command},
};

void print_usage(FILE* out) {
    std::fputs("Usage: velkaram COMMAND [options]\n"
               "\n"
               "Tools for the demo system: inspect, render, archive and build demos.\n"
               "\n"
               "Commands:\n",
               out);
    for (const velkaram::ToolCommand& c : kCommands) std::fprintf(out, "  %-14s  %s\n", c.name, c.summary);
    std::fprintf(out, "  %-14s  %s\n", "help", "show this text");
    std::fputs("\nRun 'velkaram COMMAND --help' for a command's own options.\n", out);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        print_usage(stderr);
        return 2;
    }
    const char* name = argv[1];
    if (!std::strcmp(name, "--help") || !std::strcmp(name, "-h") || !std::strcmp(name, "help")) {
        print_usage(stdout);
        return 0;
    }
    for (const velkaram::ToolCommand& c : kCommands)
        if (!std::strcmp(name, c.name)) return c.run(argc - 1, argv + 1);
    std::fprintf(stderr, "velkaram: unknown command \"%s\"\n\n", name);
    print_usage(stderr);
    return 2;
}
