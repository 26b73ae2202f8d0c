/*
 * Holds the driver's class information as one constant table and wraps it in a single descriptor
 * that instance() makes on first call.
 */
#include "gldevice/GLDeviceDescC.h"

#include "gldevice/GLDeviceC.h"

namespace {

const PluginClass::ClassInfo kInfo = {
    PluginClass::create_instance<GLDeviceC>,
    PluginClass::kKindDeviceDriver,
    {0, 0x2710},
    {0, 0x3000001},
    "OpenGL Device Driver",
    "OpenGL Device Driver",
    "The Velkaram developers",
    "Copyright (c) 2003-2024 the Velkaram developers",
    "https://velkaram.example.org/",
    "",
    nullptr,
    nullptr,
    0,
};

}  // namespace

GLDeviceDescC::GLDeviceDescC() : StaticClassDescC(kInfo) {}

GLDeviceDescC& GLDeviceDescC::instance() {
    // Made on first use; every later call answers the same object.
    static GLDeviceDescC descriptor;
    return descriptor;
}
