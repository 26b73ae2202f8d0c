/*
 * Formats each diagnostic into a 256-byte buffer and passes it to the installed sink, or to stderr
 * when the environment variable was set.
 */
#include "platform/DebugLog.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace platform {

namespace {

DebugSink& sink() {
    static DebugSink s;
    return s;
}

bool enabled() {
    // Read once on first use, so later changes to the environment are not seen.
    static const bool on = std::getenv("VELKARAM_DEBUG") != nullptr;
    return on;
}

}  // namespace

void debug_log(const char* format, ...) {
    if (!format || (!sink() && !enabled())) return;
    char text[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (sink())
        sink()(text);
    else
        std::fputs(text, stderr);
}

void debug_output(const char* text) { debug_log("%s", text ? text : ""); }

void set_debug_sink(DebugSink s) { sink() = std::move(s); }

}  // namespace platform
