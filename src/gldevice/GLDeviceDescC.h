#pragma once

#include "demosystem/StaticClassDescC.h"

// The descriptor of the "OpenGL Device Driver", registered first of all classes and
// handed out by the player's own plugin entry points. A static object: users never
// destroy it.
class GLDeviceDescC : public PluginClass::StaticClassDescC {
public:
    static GLDeviceDescC& instance();

private:
    GLDeviceDescC();
};
