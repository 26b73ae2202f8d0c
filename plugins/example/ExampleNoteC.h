#pragma once

#include <cstdint>
#include <string>

#include "demosystem/EditableObjC.h"
#include "demosystem/StaticClassDescC.h"

// "Note": a text with a colour that an editor pins to a document. A plain document
// object of no kind the player looks up; it is created by class identifier only.
class ExampleNoteC : public EditableObjC {
public:
    static constexpr uint32_t kIdent[2] = {0x4E07F2A1, 0x9C3D5B10};
    static PluginClass::ClassDescC& descriptor();

    explicit ExampleNoteC(EditableObjC* master = nullptr) : EditableObjC(master) {}

    BaseObjC* create() override;
    EditableObjC* create_restore_copy(EditableObjC* master) override;
    void copy(EditableObjC* source) override;
    void restore(EditableObjC* source) override;
    int save(ChunkWriterC* writer) override;
    int load(ChunkReaderC* reader) override;

private:
    void take_values(ExampleNoteC* source);

    std::string text_ = "Note";
    uint32_t colour_ = 0xFFFFFF00;  // RGBA
};
