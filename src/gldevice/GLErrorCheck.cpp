/*
 * Reads one pending OpenGL error with glGetError, logs it with its GLU text, and answers whether
 * there was one.
 */
#include "gldevice/GLErrorCheck.h"

#include "platform/DebugLog.h"
#include "platform/GLHeaders.h"

bool gl_error_check(const char* message) {
    GLenum error = glGetError();
    if (error == GL_NO_ERROR) return false;
    const GLubyte* text = gluErrorString(error);
    platform::debug_log("%s %s\n", message ? message : "", text ? reinterpret_cast<const char*>(text) : "unknown error");
    return true;
}
