#pragma once

#include <cstdarg>

#include "support/SourceLoc.h"

namespace vexcode {

// The one exception type of the engine, the readers, the image code and start-up.
// Thrown and caught by value. The message is formatted at construction into at most
// 511 characters and owned; the source file is a static text that is not owned.
class RuntimeException {
public:
    // The form every throw site uses (see VX_THROW).
    RuntimeException(SourceLoc where, const char* format, ...) __attribute__((format(printf, 3, 4)));
    // Message only: no file, line -1.
    explicit RuntimeException(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // Location only: no message.
    explicit RuntimeException(SourceLoc where);

    // A copy carries the same file and line and a fresh copy of the message text
    // ("(unspecified)" when the original had none).
    RuntimeException(const RuntimeException& other);
    RuntimeException& operator=(const RuntimeException& other);

    virtual ~RuntimeException();

    // The message, or "(unspecified)" when there is none.
    const char* message() const;
    // The source file of the throw site, or "(unspecified)" when none was given.
    const char* source_file() const;
    // The line of the throw site, -1 when none was given.
    int line() const { return line_; }

protected:
    void set_message(const char* format, va_list args);

private:
    char* message_ = nullptr;
    const char* file_ = nullptr;
    int line_ = -1;
};

}  // namespace vexcode
