#include <cstdio>
#include <string>

#include "player/CommandLine.h"
#include "player/Startup.h"

int main(int argc, char** argv) {
    player::CommandLine command_line;
    std::string error;
    if (!player::parse_command_line(argc, argv, command_line, error)) {
        std::fprintf(stderr, "halcyrne: %s\n\n%s", error.c_str(), player::usage_text());
        return 2;
    }
    if (command_line.help) {
        std::fputs(player::usage_text(), stdout);
        return 0;
    }
    player::Startup startup(command_line);
    return startup.run();
}
