#include <cstdio>
#include <string>

#include "player/CommandLine.h"
#include "player/Startup.h"
#include "ui/MessageBox.h"

// What `velkaram archive append` looks for (PlayerMark.h); kept although nothing reads it.
extern "C" __attribute__((used)) const char velkaram_player_mark[] = "VELKARAM-PLAYER\x01";

int main(int argc, char** argv) {
    ui::set_program_name("halcyrne");
    player::CommandLine command_line;
    std::string error;
    if (!player::parse_command_line(argc, argv, command_line, error)) {
        std::fprintf(stderr, "halcyrne: %s\nTry 'halcyrne --help' for the options.\n", error.c_str());
        return 2;
    }
    if (command_line.help) {
        std::fputs(player::usage_text(), stdout);
        return 0;
    }
    if (command_line.version) {
        std::printf("halcyrne %s\n", VELKARAM_VERSION);
        return 0;
    }
    player::Startup startup(command_line);
    return startup.run();
}
