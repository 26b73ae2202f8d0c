#include <cstdio>
#include <cstring>

// The command-line tool around the player. Each subcommand lives in its own unit.
namespace {

const char kUsage[] =
    "Usage: velkaram COMMAND [options]\n"
    "\n"
    "Tools for the demo system: inspect, render, archive and build demos.\n"
    "\n"
    "Commands:\n"
    "  help            show this text\n"
    "\n"
    "Run 'velkaram COMMAND --help' for a command's own options.\n";

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || !std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h") || !std::strcmp(argv[1], "help")) {
        std::fputs(kUsage, argc < 2 ? stderr : stdout);
        return argc < 2 ? 2 : 0;
    }
    std::fprintf(stderr, "velkaram: unknown command \"%s\"\n\n%s", argv[1], kUsage);
    return 2;
}
