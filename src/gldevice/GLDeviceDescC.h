#pragma once

#include "demosystem/ClassDescC.h"

// The descriptor of the "OpenGL Device Driver", registered first of all classes and
// handed out by the player's own plugin entry points. A static object: users never
// destroy it.
class GLDeviceDescC : public PluginClass::ClassDescC {
public:
    static GLDeviceDescC& instance();

    BaseObjC* create() override;
    int class_kind() override { return PluginClass::kKindDeviceDriver; }
    ClassIdentC class_ident() override;
    FamilyIdentC family_ident() override { return family::kGraphicsDevice; }
    const char* get_name() override { return "OpenGL Device Driver"; }
    const char* description() override { return "OpenGL Device Driver"; }
    const char* author() override { return "The Velkaram developers"; }
    const char* copyright_line() override { return "Copyright (c) 2003-2024 the Velkaram developers"; }
    const char* web_address() override { return "https://velkaram.example.org/"; }
    const char* help_page() override { return ""; }
    int extension_count() override { return 0; }
    const char* extension_at(int) override { return nullptr; }
    int needed_driver_count() override { return 0; }
    const ClassIdentC* needed_driver_at(int) override { return nullptr; }

private:
    GLDeviceDescC() = default;
};
