#pragma once

// When OpenGL has an error to report, writes "<message> <error text>\n" to the
// debugger output and answers true. Never fails an operation; it only tells.
bool gl_error_check(const char* message);
