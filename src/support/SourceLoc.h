#pragma once

namespace vexcode {

// Where an exception was thrown: a static file name (not owned) and a line.
struct SourceLoc {
    const char* file;
    int line;
};

}  // namespace vexcode

// The throwing unit's own file name (without its folders) and line.
#define VX_HERE (::vexcode::SourceLoc{__FILE_NAME__, __LINE__})

// Throws a RuntimeException located at the throw site with a printf-style message.
#define VX_THROW(...) throw ::vexcode::RuntimeException(VX_HERE, __VA_ARGS__)
