#pragma once

namespace velkaram {

// `velkaram inspect DOC [--json] [--at T1,T2,...] [--plugins DIR]`: loads a demo
// document through the player's class factory and document loader (no window) and
// prints what it holds; with --at, the values and the drawn effects at given ticks.
// Exit code 0 for a document that loaded, 1 for one that did not or cannot be read,
// 2 for a usage error.
int run_inspect_command(int argc, char** argv);

}  // namespace velkaram
