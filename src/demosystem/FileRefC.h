#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "demosystem/EditableObjC.h"

class ImportedItemC;

// A numbered handle of an imported item, or a folder entry of the file list. Users
// (parameters, keys, items) hold the handle and register with it, so that the item
// behind it can be replaced while every user keeps its reference. The handle never
// releases its item; the file list does. Operations after EditableObjC's are in
// binding slot order.
class FileRefC : public EditableObjC {
public:
    enum : uint32_t { kFolder = 1 };

    explicit FileRefC(EditableObjC* master = nullptr);
    ~FileRefC() override;

    BaseObjC* create() override;
    EditableObjC* create_restore_copy(EditableObjC* master) override;
    // Copy and restore take the user count, item, folder value, flags and name; not
    // the users, the parent handle or the parent number.
    void copy(EditableObjC* source) override;
    void restore(EditableObjC* source) override;
    FamilyIdentC get_base_type() override;
    // Passes the change on to every user, in registration order.
    int32_t notify_changed(EditableObjC* changed) override;
    // Handles are written and read by the document saver and loader, not by themselves.
    int save(ChunkWriterC* writer) override;
    int load(ChunkReaderC* reader) override;

    virtual ImportedItemC* get_item();
    virtual void set_item(ImportedItemC* item);
    virtual FileRefC* get_parent();
    virtual void set_parent_handle(FileRefC* handle);
    // Returns the new user count. A null user is not registered.
    virtual int32_t add_user(EditableObjC* user);
    virtual void clear_users();
    virtual int32_t get_user_count();
    // A value given when the handle is added (an import session's folder value).
    virtual int32_t get_folder_value();
    virtual void set_folder_value(int32_t value);
    // The number of the parent folder entry as the document stores it; -1 for none.
    virtual int32_t get_parent_number();
    virtual void set_parent(int32_t number);
    // The folder's name; empty for file handles.
    virtual const char* get_name();
    virtual void set_name(const char* name);
    virtual void set_flags(uint32_t flags);
    virtual void add_flags(uint32_t bits);
    virtual void remove_flags(uint32_t bits);
    virtual void toggle_flags(uint32_t bits);
    virtual uint32_t get_flags();

private:
    void take_values(FileRefC* source);

    int32_t user_count_ = 0;
    ImportedItemC* item_ = nullptr;
    FileRefC* parent_ = nullptr;
    int32_t folder_value_ = 0;
    int32_t parent_number_ = -1;
    uint32_t flags_ = 0;
    std::string name_;
    std::vector<EditableObjC*> users_;  // not owned
};
