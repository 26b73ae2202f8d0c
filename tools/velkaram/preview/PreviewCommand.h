#pragma once

namespace velkaram {

// `velkaram preview SOURCE [--plugins DIR] [--from T] [--size WxH] [--windowed|
// --fullscreen] [--status]`: plays a description (built in memory) or a document in
// the player's own window and run loop, rebuilds it whenever it or a file it names is
// saved, and swaps the new version in at the same demo time. Keys pause, seek and loop.
// Exit code 0 after Esc or a close, 1 when the first version cannot be built or
// played, 2 for a usage error.
int run_preview_command(int argc, char** argv);

}  // namespace velkaram
