#include "lightwave/TraceText.h"

#include <cstdarg>
#include <cstdio>

namespace importlw {

void TraceText::line(int depth, const char* format, ...) {
    char scratch[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(scratch, sizeof scratch, format, args);
    va_end(args);
    if (depth > 0) text_.append(size_t(depth) * 2, ' ');
    text_.append(scratch);
    text_.append(terminator_);
}

}  // namespace importlw
