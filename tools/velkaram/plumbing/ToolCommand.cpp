#include "velkaram/ToolCommand.h"

#include <cstdio>
#include <exception>
#include <string>

#include "support/RuntimeException.h"

namespace velkaram {

int usage_error(const char* command, const std::string& problem) {
    std::fprintf(stderr, "velkaram %s: %s\nTry 'velkaram %s --help' for its options.\n", command, problem.c_str(),
                 command);
    return 2;
}

std::string escaped_message(const std::exception_ptr& e) {
    try {
        std::rethrow_exception(e);
    } catch (const vexcode::RuntimeException& r) {
        return std::string(r.message()) + " (" + r.source_file() + ", line " + std::to_string(r.line()) + ")";
    } catch (const std::exception& x) {
        return x.what();
    } catch (...) {
        return "an unknown exception";
    }
}

}  // namespace velkaram
