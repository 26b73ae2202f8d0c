#pragma once

#include <cstdint>
#include <vector>

#include "demosystem/ClassIdentC.h"
#include "demosystem/EditableObjC.h"
#include "demosystem/FamilyIdentC.h"

class DemoInterfaceC;
class FileRefC;
class ImportedItemC;

// The document's list of imported files: owned handles (and the items behind them)
// in document order; a handle's position is its number in the document. Folder
// entries group files. Operations after EditableObjC's are in binding slot order.
class FileRefListC : public EditableObjC {
public:
    explicit FileRefListC(EditableObjC* master = nullptr);
    // Releases every handle's item, then every handle; a restore copy releases nothing.
    ~FileRefListC() override;

    BaseObjC* create() override;
    EditableObjC* create_restore_copy(EditableObjC* master) override;
    // Replaces the entries with copies of the source's handles and clones of their items.
    void copy(EditableObjC* source) override;
    // Takes the source's handles themselves (restore copies share them).
    void restore(EditableObjC* source) override;
    FamilyIdentC get_base_type() override;
    // The entries are written and read by the document saver and loader.
    int save(ChunkWriterC* writer) override;
    int load(ChunkReaderC* reader) override;

    // A new handle for the item, which the list then owns; the handle becomes the
    // item's owner.
    virtual FileRefC* add_file(ImportedItemC* item, int32_t folder_value);
    virtual FileRefC* add_folder(const char* name, int32_t folder_value);
    virtual int32_t get_file_count();
    // Editor operations (they need an undo log): reload the handle's item from its
    // file, or replace it by an item of the same class loaded from `file_name`. The
    // handle stays and its users are told. False, with nothing changed, when there is
    // no log, no item or the file does not load.
    virtual bool reload_item(int32_t index, DemoInterfaceC* iface);
    virtual bool replace_item(int32_t index, const char* file_name, DemoInterfaceC* iface);
    // The first handle whose item has the path's file name and extension (letter case
    // and folders ignored; "\\" and "/" separate folders) and the family, and, unless
    // the class filter is null, that class.
    virtual FileRefC* find_file(const char* path, const FamilyIdentC& family, const ClassIdentC& class_filter);
    virtual FileRefC* get_file(int32_t index);
    virtual FileRefC* find_equal_item(ImportedItemC* item);
    virtual void remove_file(FileRefC* handle);
    // Removes the entry, keeping the order of the others. With an undo log the log
    // receives the handle and its item; without one they are released.
    virtual void remove_at(int32_t index);
    virtual bool check_item(int32_t index);

private:
    void release_entries();
    bool exchange_item(int32_t index, const char* file_name, bool copy_old, DemoInterfaceC* iface);

    std::vector<FileRefC*> handles_;
};
