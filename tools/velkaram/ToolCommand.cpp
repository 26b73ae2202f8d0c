#include "velkaram/ToolCommand.h"

#include <cstdio>

namespace velkaram {

int usage_error(const char* command, const std::string& problem) {
    std::fprintf(stderr, "velkaram %s: %s\nTry 'velkaram %s --help' for its options.\n", command, problem.c_str(),
                 command);
    return 2;
}

}  // namespace velkaram
