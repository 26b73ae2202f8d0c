#pragma once

#include "demosystem/BaseObjC.h"
#include "demosystem/ClassIdentC.h"
#include "demosystem/FamilyIdentC.h"

class ChunkReaderC;
class ChunkWriterC;

// The root shared by graphics devices and their interfaces (viewport, drawing,
// offscreen buffers). Operations 0 to 4 are BaseObjC's. The virtual order is binding
// for plugin libraries.
class DeviceIfaceC : public BaseObjC {
public:
    virtual FamilyIdentC family_ident() = 0;
    virtual ClassIdentC class_ident() = 0;
    virtual const char* get_name() = 0;
    // Always true for the built-in device and its interfaces.
    virtual bool is_available() { return true; }
    virtual DeviceIfaceC* get_owner() { return owner_; }
    virtual void set_owner(DeviceIfaceC* owner) { owner_ = owner; }
    // The interface of the given family, or null.
    virtual DeviceIfaceC* query_interface(const FamilyIdentC& family) = 0;
    virtual int save(ChunkWriterC* writer) = 0;
    virtual int load(ChunkReaderC* reader) = 0;

private:
    DeviceIfaceC* owner_ = nullptr;
};
