#pragma once

#include <cstdint>

#include "demosystem/ClassDescC.h"

namespace PluginClass {

// What a descriptor reports, as constant data of the player or of a plugin library.
// Identifier and family are plain words so that a table of these needs no run-time
// initialisation.
struct ClassInfo {
    BaseObjC* (*create)();
    int kind;
    uint32_t ident[2];
    uint32_t family[2];
    const char* name;
    const char* description;
    const char* author;
    const char* copyright_line;
    const char* web_address;
    const char* help_page;
    // Null-terminated list of extensions without the dot; null for none.
    const char* const* extensions;
    // Class identifiers of the device drivers the class needs.
    const ClassIdentC* needed_drivers;
    int needed_driver_count;
};

// A descriptor over a ClassInfo. Header-only, so that plugin libraries can use it
// without linking anything of the player.
class StaticClassDescC : public ClassDescC {
public:
    explicit StaticClassDescC(const ClassInfo& info) : info_(info) {}

    BaseObjC* create() override { return info_.create ? info_.create() : nullptr; }
    int class_kind() override { return info_.kind; }
    ClassIdentC class_ident() override { return ClassIdentC(info_.ident[0], info_.ident[1]); }
    FamilyIdentC family_ident() override { return FamilyIdentC(info_.family[0], info_.family[1]); }
    const char* get_name() override { return text(info_.name); }
    const char* description() override { return text(info_.description); }
    const char* author() override { return text(info_.author); }
    const char* copyright_line() override { return text(info_.copyright_line); }
    const char* web_address() override { return text(info_.web_address); }
    const char* help_page() override { return text(info_.help_page); }
    int extension_count() override {
        int n = 0;
        while (info_.extensions && info_.extensions[n]) ++n;
        return n;
    }
    const char* extension_at(int index) override {
        return index >= 0 && index < extension_count() ? info_.extensions[index] : nullptr;
    }
    int needed_driver_count() override { return info_.needed_drivers ? info_.needed_driver_count : 0; }
    const ClassIdentC* needed_driver_at(int index) override {
        return index >= 0 && index < needed_driver_count() ? &info_.needed_drivers[index] : nullptr;
    }

private:
    static const char* text(const char* t) { return t ? t : ""; }
    const ClassInfo& info_;
};

// The usual creator: a default-constructed object of class T.
template <typename T>
BaseObjC* create_instance() {
    return new T();
}

}  // namespace PluginClass
