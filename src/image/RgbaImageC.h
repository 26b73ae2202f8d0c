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

// "RGB+A image": a colour picture and a separate gray alpha map (white transparent,
// black opaque) combined into one RGBA texture. Other plugins name the alpha map with
// set_pending_alpha_map right before they import the colour picture; the importer
// cannot be used without one. The picture is dropped once the texture exists.
class RgbaImageC : public ImageItemC {
public:
    static constexpr uint32_t kIdent[2] = {0x5B1FF5C0, 0x8F294458};
    static PluginClass::ClassDescC& descriptor();

    explicit RgbaImageC(EditableObjC* master = nullptr) : ImageItemC(master) {}
    ~RgbaImageC() override;

    BaseObjC* create() override;
    EditableObjC* create_restore_copy(EditableObjC* master) override;
    void restore(EditableObjC* source) override;
    int save(ChunkWriterC* writer) override;
    int load(ChunkReaderC* reader) override;

    // The colour file's name.
    const char* get_name() override;
    void set_name(const char* name) override;
    bool load_file(const char* path, DemoInterfaceC* demo) override;
    int32_t initialise(int32_t reason, DemoInterfaceC* demo) override;
    ClassIdentC get_class_ident() override;
    const char* get_class_name() override;
    // "32-bit RGB+A (%d+%d kB)" with the two file sizes.
    const char* get_info() override;
    void bind_texture(DeviceIfaceC* device, uint32_t flags) override;

    const char* alpha_name() const { return alpha_name_.text(); }
    // RGBA32, bottom row first, until the texture is made; null otherwise.
    const vexcode::Bitmap* picture() const { return picture_; }
    uint32_t texture_name() const { return texture_.name; }
    int32_t texture_memory() const { return texture_.memory; }
    int32_t colour_file_size() const { return colour_bytes_.size; }
    int32_t alpha_file_size() const { return alpha_bytes_.size; }

private:
    vexcode::MString colour_name_;
    vexcode::MString alpha_name_;
    vexcode::FileBytes colour_bytes_;
    vexcode::FileBytes alpha_bytes_;
    vexcode::ItemTexture texture_;
    vexcode::Bitmap* picture_ = nullptr;
    DemoInterfaceC* demo_ = nullptr;
};
