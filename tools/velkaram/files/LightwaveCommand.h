#pragma once

namespace velkaram {

// `velkaram lwo FILE [--trace 1|2] [--json]`: reads a LightWave object and shows what
// it holds. Exit code 0 read, 1 damaged or unreadable, 2 usage.
int run_lwo_command(int argc, char** argv);

// `velkaram lws FILE [--json]`: reads a LightWave scene with the objects it loads.
// Exit code 0 read, 1 damaged or unreadable, 2 usage.
int run_lws_command(int argc, char** argv);

}  // namespace velkaram
