#pragma once

#include "demosystem/ClassIdentC.h"
#include "demosystem/FamilyIdentC.h"

class BaseObjC;

namespace PluginClass {

// Class types (class_kind).
enum ClassKind : int {
    kKindEffect = 1,
    kKindImporter = 2,
    kKindDeviceDriver = 3,
    kKindImageBuiltin = 4,
    kKindScene = 5,
};

// Describes one class: its name and texts, identifier, family and kind, the file
// extensions an importer takes and the device drivers it needs; creates instances.
// Descriptors are static objects of the player or of a plugin library and are never
// destroyed by their users. The virtual order is binding for plugin libraries.
class ClassDescC {
public:
    virtual ~ClassDescC() = default;
    // A new instance; the caller owns it.
    virtual BaseObjC* create() = 0;
    virtual int class_kind() = 0;
    virtual ClassIdentC class_ident() = 0;
    virtual FamilyIdentC family_ident() = 0;
    virtual const char* get_name() = 0;
    virtual const char* description() = 0;
    virtual const char* author() = 0;
    virtual const char* copyright_line() = 0;
    virtual const char* web_address() = 0;
    virtual const char* help_page() = 0;
    virtual int extension_count() = 0;
    // Without the dot; null for an index out of range.
    virtual const char* extension_at(int index) = 0;
    virtual int needed_driver_count() = 0;
    virtual const ClassIdentC* needed_driver_at(int index) = 0;
};

}  // namespace PluginClass
