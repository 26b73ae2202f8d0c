#pragma once

#include <cstdint>

#include "demosystem/ImageItemC.h"
#include "demosystem/StaticClassDescC.h"
#include "image/ItemFiles.h"
#include "image/TextureUpload.h"
#include "support/MString.h"

namespace vexcode {
class Bitmap;
}

// "Image": one picture file (JPEG, PNG, TGA, PCX) as an OpenGL texture. The item keeps
// the file's bytes so that the document carries the picture, decodes them when the
// document loads, and makes the texture when playback starts (reasons 1 and 4) and
// deletes it on reasons 2 and 3. The picture stays in memory for effects that read
// its pixels.
class ImageImportC : public ImageItemC {
public:
    static constexpr uint32_t kIdent[2] = {0xF8169D22, 0x6BD24F9F};
    static PluginClass::ClassDescC& descriptor();

    explicit ImageImportC(EditableObjC* master = nullptr) : ImageItemC(master) {}
    ~ImageImportC() override;

    BaseObjC* create() override;
    EditableObjC* create_restore_copy(EditableObjC* master) override;
    void copy(EditableObjC* source) override;
    void restore(EditableObjC* source) override;
    int save(ChunkWriterC* writer) override;
    int load(ChunkReaderC* reader) override;

    const char* get_name() override;
    void set_name(const char* name) override;
    bool load_file(const char* path, DemoInterfaceC* demo) override;
    int32_t initialise(int32_t reason, DemoInterfaceC* demo) override;
    ClassIdentC get_class_ident() override;
    const char* get_class_name() override;
    // "%d x %d  %d bpp"; "" without a picture.
    const char* get_info() override;

    float get_width() override;
    float get_height() override;
    int32_t get_pixel_width() override;
    int32_t get_pixel_height() override;
    int32_t get_row_length() override;
    int32_t get_bits_per_pixel() override;
    uint8_t* get_pixels() override;
    void bind_texture(DeviceIfaceC* device, uint32_t flags) override;

    // RGBA32, bottom row first; null before a load.
    const vexcode::Bitmap* picture() const { return picture_; }
    uint32_t texture_name() const { return texture_.name; }
    int32_t texture_memory() const { return texture_.memory; }
    // The kept bytes of the picture file.
    int32_t file_size() const { return bytes_.size; }
    const uint8_t* file_bytes() const { return bytes_.data; }

private:
    vexcode::MString name_;
    vexcode::FileBytes bytes_;
    vexcode::ItemTexture texture_;
    vexcode::Bitmap* picture_ = nullptr;
    DemoInterfaceC* demo_ = nullptr;
};
