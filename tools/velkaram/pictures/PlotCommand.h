#pragma once

namespace velkaram {

// `velkaram plot DOC|DESCRIPTION --timeline -o OUT` and `velkaram plot DOC --param PATH
// [--param PATH ...] -o OUT`: pictures (PNG, SVG or PDF) of a demo's timeline and of its
// parameters' curves, from the document as the player loads it. Exit code 0 when the
// picture was written, 1 when the input cannot be loaded, a path names nothing or the
// picture cannot be written, 2 for a usage error.
int run_plot_command(int argc, char** argv);

}  // namespace velkaram
