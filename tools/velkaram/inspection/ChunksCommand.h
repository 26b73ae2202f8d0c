#pragma once

namespace velkaram {

// `velkaram chunks FILE [--json]`: checks a document's signature and prints its chunk
// tree. Exit code 0 for a sound document, 1 for a damaged or unreadable one, 2 for a
// usage error.
int run_chunks_command(int argc, char** argv);

}  // namespace velkaram
