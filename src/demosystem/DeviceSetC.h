#pragma once

#include <cstdint>
#include <vector>

#include "demosystem/ClassIdentC.h"
#include "demosystem/FamilyIdentC.h"

class DeviceIfaceC;

// The output devices of the demo, in order; owned (each released when removed or
// when the set goes). The virtual order is binding for plugin libraries.
class DeviceSetC {
public:
    DeviceSetC();
    virtual ~DeviceSetC();

    virtual DeviceIfaceC* find_by_family(const FamilyIdentC& family);
    virtual DeviceIfaceC* find_by_class(const ClassIdentC& ident);
    // The set owns the device from now on; a null device is not added.
    virtual void add_device(DeviceIfaceC* device);
    // Releases and removes the first device of that class.
    virtual void remove_by_class(const ClassIdentC& ident);
    virtual int32_t get_device_count();
    virtual DeviceIfaceC* get_device(int32_t index);

private:
    DeviceSetC(const DeviceSetC&) = delete;
    DeviceSetC& operator=(const DeviceSetC&) = delete;

    std::vector<DeviceIfaceC*> devices_;
};
