#pragma once

#include <cstdint>
#include <string>

#include "demosystem/ImportedItemC.h"
#include "demosystem/StaticClassDescC.h"

// "Text file": imports a text file and carries its bytes inside the document, as
// every importer's item does with the files it was made from.
class ExampleTextItemC : public ImportedItemC {
public:
    static constexpr uint32_t kIdent[2] = {0x6A1C3E55, 0x21B04D97};
    static PluginClass::ClassDescC& descriptor();

    explicit ExampleTextItemC(EditableObjC* master = nullptr) : ImportedItemC(master) {}

    BaseObjC* create() override;
    EditableObjC* create_restore_copy(EditableObjC* master) override;
    void copy(EditableObjC* source) override;
    void restore(EditableObjC* source) override;
    int save(ChunkWriterC* writer) override;
    int load(ChunkReaderC* reader) override;

    const char* get_name() override;
    void set_name(const char* name) override;
    bool load_file(const char* file_name, DemoInterfaceC* iface) override;
    FamilyIdentC get_family() override;
    ClassIdentC get_class_ident() override;
    const char* get_class_name() override;
    // "%d bytes, %d lines"
    const char* get_info() override;

private:
    void take_values(ExampleTextItemC* source);

    std::string name_;
    std::string text_;
    std::string info_;
};
