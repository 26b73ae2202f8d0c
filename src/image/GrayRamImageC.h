#pragma once

#include <cstdint>

#include "demosystem/ImportedItemC.h"
#include "demosystem/StaticClassDescC.h"
#include "image/ItemFiles.h"
#include "support/MString.h"

namespace vexcode {
class Bitmap;
}

// "Gray RAM image": a picture kept as an 8-bit gray bitmap in memory, without a
// texture, for code that reads pixel values itself (displacement maps).
class GrayRamImageC : public ImportedItemC {
public:
    static constexpr uint32_t kIdent[2] = {0x925B0FE9, 0x15E94B42};
    static PluginClass::ClassDescC& descriptor();

    explicit GrayRamImageC(EditableObjC* master = nullptr) : ImportedItemC(master) {}
    ~GrayRamImageC() override;

    BaseObjC* create() override;
    EditableObjC* create_restore_copy(EditableObjC* master) override;
    void restore(EditableObjC* source) override;
    int save(ChunkWriterC* writer) override;
    int load(ChunkReaderC* reader) override;

    const char* get_name() override;
    void set_name(const char* name) override;
    bool load_file(const char* path, DemoInterfaceC* demo) override;
    FamilyIdentC get_family() override;
    ClassIdentC get_class_ident() override;
    const char* get_class_name() override;
    // "%s %d x %d x %dbit" (GRAY or RGBA); "(no info)" without a picture.
    const char* get_info() override;

    // GRAY8, alignment 1, bottom row first; null before a load.
    vexcode::Bitmap* picture() const { return picture_; }
    int32_t file_size() const { return bytes_.size; }

private:
    vexcode::MString name_;
    vexcode::FileBytes bytes_;
    vexcode::Bitmap* picture_ = nullptr;
};
