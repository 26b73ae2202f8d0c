#pragma once

#include <cstdint>
#include <cstring>

#include "demosystem/ClassIdentC.h"
#include "demosystem/EditableObjC.h"
#include "demosystem/FamilyIdentC.h"
#include "demosystem/FileRefC.h"

class DemoInterfaceC;

// Data that effects use (a picture, a 3D scene, a composition), held by the
// document's file list behind a file handle. Importer plugins derive their item
// classes from this one; its operations after EditableObjC's are in binding slot
// order. The defaults live in this header so that plugins need nothing else.
class ImportedItemC : public EditableObjC {
public:
    explicit ImportedItemC(EditableObjC* master = nullptr) : EditableObjC(master) {}

    FamilyIdentC get_base_type() override { return FamilyIdentC(1, 6); }
    // The owning handle passes the change on to its users.
    int32_t notify_changed(EditableObjC*) override { return owner_ ? owner_->notify_changed(this) : 0; }

    // The name the item was imported from: the file name as the import interface
    // handed it over (relative to the document folder where possible).
    virtual const char* get_name() = 0;
    virtual void set_name(const char* name) = 0;
    // Imports the named file; true on success.
    virtual bool load_file(const char*, DemoInterfaceC*) { return false; }
    // Makes the item without a file; true when the class supports that.
    virtual bool create_empty(DemoInterfaceC*) { return false; }
    // Whether the item is sound; the file list asks it with its undo log attached.
    virtual bool check_item() { return true; }
    // True for items made by create_empty rather than from a file.
    virtual bool is_generated() { return false; }
    // Reason 1: playback starts; image items release device resources on 2 and 3.
    virtual int32_t initialise(int32_t, DemoInterfaceC* iface) {
        if (iface) demo_interface_ = iface;
        return 0;
    }
    // The file handles this item uses itself (textures of a scene, for example).
    virtual int32_t get_reference_count() { return 0; }
    virtual FileRefC* get_reference(int32_t) { return nullptr; }
    // Registers this item as a user of every handle it references.
    virtual void register_references() {
        for (int32_t i = 0; i < get_reference_count(); ++i)
            if (FileRefC* handle = get_reference(i)) handle->add_user(this);
    }
    virtual FamilyIdentC get_family() = 0;
    virtual ClassIdentC get_class_ident() = 0;
    virtual const char* get_class_name() = 0;
    // A short description for the file list.
    virtual const char* get_info() { return ""; }
    // Brings the item to the local time (ticks) of the parameter that uses it.
    virtual void evaluate(int32_t) {}
    // In ticks; -1 for an item without a duration.
    virtual int32_t get_duration() { return -1; }
    // A range in the item's own units (frames of a scene, for example).
    virtual float range_start() { return 0.0f; }
    virtual float range_end() { return 0.0f; }
    // The class of the effect that best shows the item; null for none.
    virtual ClassIdentC default_effect() { return ClassIdentC(); }
    // Same class and exactly the same name (letter case counts).
    virtual bool equals(ImportedItemC* other) {
        if (!other || get_class_ident() != other->get_class_ident()) return false;
        const char* a = get_name();
        const char* b = other->get_name();
        return std::strcmp(a ? a : "", b ? b : "") == 0;
    }

    // The handle that holds the item (set by the file list); not owned.
    FileRefC* get_owner() const { return owner_; }
    void set_owner(FileRefC* owner) { owner_ = owner; }
    // The interface given at initialisation; null before.
    DemoInterfaceC* demo_interface() const { return demo_interface_; }

private:
    DemoInterfaceC* demo_interface_ = nullptr;
    FileRefC* owner_ = nullptr;
};
