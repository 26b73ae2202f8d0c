#pragma once

#include <functional>

namespace platform {

// Developer diagnostics. Each call is one output, formatted into at most 255
// characters. Silent unless VELKARAM_DEBUG is set, then written to stderr as is.
void debug_log(const char* format, ...) __attribute__((format(printf, 1, 2)));

// One output of a text as it is (no formatting; cut to 255 characters).
void debug_output(const char* text);

// Tests capture the outputs: while a sink is installed every output goes to it
// (whatever the environment says). An empty function removes it.
using DebugSink = std::function<void(const char* text)>;
void set_debug_sink(DebugSink sink);

}  // namespace platform
