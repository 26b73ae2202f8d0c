#pragma once

namespace velkaram {

// `velkaram build DESCRIPTION -o DOC`: a document from its JSON description.
int run_build_command(int argc, char** argv);
// `velkaram decompile DOC -o DESCRIPTION`: the description of a document.
int run_decompile_command(int argc, char** argv);

}  // namespace velkaram
