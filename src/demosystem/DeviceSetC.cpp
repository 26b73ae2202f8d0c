/*
 * Keeps the demo's devices in insertion order and owns them. Lookups by family or class return the
 * first match in that order. Each device is released exactly once: either when it is removed by
 * class or when the set is destroyed.
 */
#include "demosystem/DeviceSetC.h"

#include <cstddef>

#include "demosystem/DeviceIfaceC.h"

DeviceSetC::DeviceSetC() = default;

DeviceSetC::~DeviceSetC() {
    for (DeviceIfaceC* device : devices_) device->release();
}

DeviceIfaceC* DeviceSetC::find_by_family(const FamilyIdentC& family) {
    for (DeviceIfaceC* device : devices_)
        if (device->family_ident() == family) return device;
    return nullptr;
}

DeviceIfaceC* DeviceSetC::find_by_class(const ClassIdentC& ident) {
    for (DeviceIfaceC* device : devices_)
        if (device->class_ident() == ident) return device;
    return nullptr;
}

void DeviceSetC::add_device(DeviceIfaceC* device) {
    if (device) devices_.push_back(device);
}

void DeviceSetC::remove_by_class(const ClassIdentC& ident) {
    for (auto it = devices_.begin(); it != devices_.end(); ++it) {
        if ((*it)->class_ident() == ident) {
            DeviceIfaceC* device = *it;
            // The pointer is erased before it is released, so the set never holds a released
            // device. Returning at once also keeps the invalidated iterator from being used again,
            // which is why only the first device of that class goes.
            devices_.erase(it);
            device->release();
            return;
        }
    }
}

int32_t DeviceSetC::get_device_count() { return int32_t(devices_.size()); }

DeviceIfaceC* DeviceSetC::get_device(int32_t index) {
    return index >= 0 && index < get_device_count() ? devices_[std::size_t(index)] : nullptr;
}
