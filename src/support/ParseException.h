#pragma once

#include <cstdarg>

#include "support/RuntimeException.h"

namespace importlw {

// Thrown by the LightWave readers; a handler for RuntimeException catches it too.
class ParseException : public vexcode::RuntimeException {
public:
    ParseException(vexcode::SourceLoc where, const char* format, ...) __attribute__((format(printf, 3, 4)))
        : vexcode::RuntimeException(where) {
        va_list args;
        va_start(args, format);
        set_message(format, args);
        va_end(args);
    }
};

}  // namespace importlw

// Throws a ParseException located at the throw site.
#define VX_THROW_PARSE(...) throw ::importlw::ParseException(VX_HERE, __VA_ARGS__)
