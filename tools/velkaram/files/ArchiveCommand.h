#pragma once

namespace velkaram {

// `velkaram archive list|extract|pack|append ...`: reads and writes the archives that
// carry a demo. Exit code 0 done, 1 bad input or a failed write, 2 usage.
int run_archive_command(int argc, char** argv);

}  // namespace velkaram
