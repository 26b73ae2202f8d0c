#pragma once

#include <string>

namespace player {

// The bytes that mark a file as our player, so that a demo is only ever appended to
// the program that can play it. The player holds them as one literal (main.cpp); here
// they are put together at run time, so that a program that looks for them (the tool)
// does not carry them itself.
inline std::string player_mark() {
    const std::string reversed = "\x01REYALP-MARAKLEV";
    return std::string(reversed.rbegin(), reversed.rend());
}

}  // namespace player
