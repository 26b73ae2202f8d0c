#include "gldevice/GLDeviceDescC.h"

#include "gldevice/GLDeviceC.h"

GLDeviceDescC& GLDeviceDescC::instance() {
    static GLDeviceDescC descriptor;
    return descriptor;
}

BaseObjC* GLDeviceDescC::create() { return new GLDeviceC(); }

ClassIdentC GLDeviceDescC::class_ident() { return GLDeviceC::class_id(); }
