/*
 * Shared parts of every subcommand. ArgReader walks argv one word at a time: next() classifies
 * each word, and value() may also consume the word after it, moving the position on. usage_error
 * prints a short usage message, and escaped_message turns a caught exception into one line of
 * text.
 */
#include "velkaram/ToolCommand.h"

#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

#include "support/RuntimeException.h"

namespace velkaram {

// Only the first "--" is taken; a later one is an operand. Only a "--" option splits at "=":
// "--out=a.png" has the name "--out" and the value "a.png", while "-o=x" keeps the whole word as
// its name.
bool ArgReader::next() {
    if (++index_ >= argc_) return false;
    const char* w = argv_[index_];
    if (!options_ended_ && !std::strcmp(w, "--")) {
        options_ended_ = true;
        if (++index_ >= argc_) return false;
        w = argv_[index_];
    }
    option_ = !options_ended_ && w[0] == '-' && w[1] != '\0';
    attached_ = nullptr;
    name_ = w;
    if (option_ && w[1] == '-') {
        if (const char* eq = std::strchr(w, '=')) {
            name_.assign(w, size_t(eq - w));
            attached_ = eq + 1;
        }
    }
    return true;
}

const char* ArgReader::value() {
    if (attached_) return attached_;
    // Taking the next word moves index_ past it, so the following next() skips it; there is no
    // value when the option is the last word.
    if (index_ + 1 >= argc_) return nullptr;
    return argv_[++index_];
}

int usage_error(const char* command, const std::string& problem) {
    std::fprintf(stderr, "velkaram %s: %s\nTry 'velkaram %s --help' for its options.\n", command, problem.c_str(),
                 command);
    return 2;
}

std::string escaped_message(const std::exception_ptr& e) {
    try {
        // Rethrowing the stored exception lets the catch clauses below sort it by type, most
        // specific first.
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
