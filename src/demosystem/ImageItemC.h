#pragma once

#include <cstdint>

#include "demosystem/ImportedItemC.h"

class DeviceIfaceC;

// An imported item that provides a picture and binds it as a texture. Its operations
// after ImportedItemC's are in binding slot order.
class ImageItemC : public ImportedItemC {
public:
    // Flags of bind_texture.
    enum : uint32_t {
        kBindClamp = 0x10,   // else repeat
        kBindLinear = 0x20,  // else nearest
    };

    explicit ImageItemC(EditableObjC* master = nullptr) : ImportedItemC(master) {}

    FamilyIdentC get_family() override { return family::kImageImportable; }

    virtual float get_width() { return 0.0f; }
    virtual float get_height() { return 0.0f; }
    virtual int32_t get_pixel_width() { return 0; }
    virtual int32_t get_pixel_height() { return 0; }
    virtual int32_t get_row_length() { return 0; }
    virtual int32_t get_bits_per_pixel() { return 0; }
    // Null when the picture lives only on the graphics card.
    virtual uint8_t* get_pixels() { return nullptr; }
    // Binds the picture's texture on the current texture unit of the device.
    virtual void bind_texture(DeviceIfaceC* device, uint32_t flags) = 0;
};
