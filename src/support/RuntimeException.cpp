#include "support/RuntimeException.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace vexcode {

namespace {
const char kUnspecified[] = "(unspecified)";
}

RuntimeException::RuntimeException(SourceLoc where, const char* format, ...)
    : file_(where.file), line_(where.line) {
    va_list args;
    va_start(args, format);
    set_message(format, args);
    va_end(args);
}

RuntimeException::RuntimeException(const char* format, ...) {
    va_list args;
    va_start(args, format);
    set_message(format, args);
    va_end(args);
}

RuntimeException::RuntimeException(SourceLoc where) : file_(where.file), line_(where.line) {}

RuntimeException::RuntimeException(const RuntimeException& other)
    : file_(other.file_), line_(other.line_) {
    *this = other;
}

RuntimeException& RuntimeException::operator=(const RuntimeException& other) {
    if (this == &other) return *this;
    file_ = other.file_;
    line_ = other.line_;
    // Copy through the same formatting path, as "%s" of the other's text.
    const char* text = other.message();
    char scratch[512];
    std::snprintf(scratch, sizeof scratch, "%s", text);
    size_t n = std::strlen(scratch);
    char* copy = static_cast<char*>(std::malloc(n + 1));
    if (!copy) std::_Exit(-1);
    std::memcpy(copy, scratch, n + 1);
    std::free(message_);
    message_ = copy;
    return *this;
}

RuntimeException::~RuntimeException() { std::free(message_); }

void RuntimeException::set_message(const char* format, va_list args) {
    std::free(message_);
    message_ = nullptr;
    if (!format) return;
    char scratch[512];
    std::vsnprintf(scratch, sizeof scratch, format, args);
    size_t n = std::strlen(scratch);
    // An exception cannot be thrown from inside an exception: without memory for the
    // message the process ends here.
    message_ = static_cast<char*>(std::malloc(n + 1));
    if (!message_) std::_Exit(-1);
    std::memcpy(message_, scratch, n + 1);
}

const char* RuntimeException::message() const { return message_ ? message_ : kUnspecified; }

const char* RuntimeException::source_file() const { return file_ ? file_ : kUnspecified; }

}  // namespace vexcode
