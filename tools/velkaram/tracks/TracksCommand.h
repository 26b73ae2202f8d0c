#pragma once

namespace velkaram {

// `velkaram tracks show FILE.track...` and `velkaram tracks export DOC --param PATH...
// -o DIR`.
int run_tracks_command(int argc, char** argv);

}  // namespace velkaram
