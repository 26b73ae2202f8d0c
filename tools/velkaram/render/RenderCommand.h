#pragma once

namespace velkaram {

// `velkaram render DOC --out DIR --fps N [--frames K] [--from T] [--to T] [--size WxH]
// [--plugins DIR]`: plays the document through the player on a fixed-step clock and
// writes every frame as a PNG file. Exit code 0 when every frame was written, 1 when
// the document cannot be loaded or rendered, 2 for a usage error.
int run_render_command(int argc, char** argv);

}  // namespace velkaram
