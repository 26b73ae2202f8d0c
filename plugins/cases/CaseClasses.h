#pragma once

#include <string>

#include "demosystem/EditableObjC.h"
#include "demosystem/ImportedItemC.h"
#include "demosystem/StaticClassDescC.h"

// A bare document object; each case library names it by class identifiers of its own.
class CaseObjectC : public EditableObjC {
public:
    explicit CaseObjectC(EditableObjC* master = nullptr) : EditableObjC(master) {}
    BaseObjC* create() override { return new CaseObjectC(); }
    EditableObjC* create_restore_copy(EditableObjC* master) override { return new CaseObjectC(master); }
    int save(ChunkWriterC*) override { return 0; }
    int load(ChunkReaderC*) override { return 0; }
};

// A bare imported item whose class name tells which library made it.
template <uint32_t First, uint32_t Second>
class CaseItemT : public ImportedItemC {
public:
    explicit CaseItemT(EditableObjC* master = nullptr) : ImportedItemC(master) {}
    BaseObjC* create() override { return new CaseItemT(); }
    EditableObjC* create_restore_copy(EditableObjC* master) override { return new CaseItemT(master); }
    int save(ChunkWriterC*) override { return 0; }
    int load(ChunkReaderC*) override { return 0; }
    const char* get_name() override { return name_.c_str(); }
    void set_name(const char* name) override { name_ = name ? name : ""; }
    FamilyIdentC get_family() override { return FamilyIdentC(0, 0x2000000); }
    ClassIdentC get_class_ident() override { return ClassIdentC(First, Second); }
    const char* get_class_name() override { return "Case item"; }

private:
    std::string name_;
};

// The descriptor data of a case class of no particular kind.
inline constexpr PluginClass::ClassInfo case_info(const char* name, uint32_t first, uint32_t second,
                                                  BaseObjC* (*create)() = &PluginClass::create_instance<CaseObjectC>,
                                                  int kind = 0, uint32_t family_second = 0) {
    return PluginClass::ClassInfo{create, kind, {first, second}, {0, family_second}, name, name, "", "", "", "",
                                  nullptr, nullptr, 0};
}
