/*
 * Implements the file handle, which carries an item pointer, folder fields, flags and a name. It
 * forwards change notices to its registered users, so they keep pointing at the handle while the
 * item behind it changes. copy and restore share take_values, and restore then lets the base
 * decide whether to notify. Destruction clears the user list without telling the users.
 */
#include "demosystem/FileRefC.h"

FileRefC::FileRefC(EditableObjC* master) : EditableObjC(master) {}

FileRefC::~FileRefC() { clear_users(); }

BaseObjC* FileRefC::create() { return new FileRefC(); }

EditableObjC* FileRefC::create_restore_copy(EditableObjC* master) { return new FileRefC(master); }

void FileRefC::take_values(FileRefC* source) {
    // The count is copied but the user list is not, so a copy reports users it does not hold until
    // clear_users runs; FileRefListC::copy does that.
    user_count_ = source->user_count_;
    item_ = source->item_;
    folder_value_ = source->folder_value_;
    flags_ = source->flags_;
    name_ = source->name_;
}

void FileRefC::copy(EditableObjC* source) {
    if (source && source != this) take_values(static_cast<FileRefC*>(source));
}

void FileRefC::restore(EditableObjC* source) {
    if (source && source != this) take_values(static_cast<FileRefC*>(source));
    EditableObjC::restore(source);
}

FamilyIdentC FileRefC::get_base_type() { return FamilyIdentC(1, 3); }

int32_t FileRefC::notify_changed(EditableObjC*) {
    // A user may register further users while it is told; those wait for the next change.
    const std::vector<EditableObjC*> users = users_;
    for (EditableObjC* user : users) user->notify_changed(this);
    return 0;
}

int FileRefC::save(ChunkWriterC*) { return 0; }

int FileRefC::load(ChunkReaderC*) { return 0; }

ImportedItemC* FileRefC::get_item() { return item_; }

void FileRefC::set_item(ImportedItemC* item) { item_ = item; }

FileRefC* FileRefC::get_parent() { return parent_; }

void FileRefC::set_parent_handle(FileRefC* handle) { parent_ = handle; }

int32_t FileRefC::add_user(EditableObjC* user) {
    if (user) {
        users_.push_back(user);
        // Duplicates are not filtered: a user added twice is counted twice and told twice on every
        // change.
        ++user_count_;
    }
    return user_count_;
}

void FileRefC::clear_users() {
    users_.clear();
    user_count_ = 0;
}

int32_t FileRefC::get_user_count() { return user_count_; }

int32_t FileRefC::get_folder_value() { return folder_value_; }

void FileRefC::set_folder_value(int32_t value) { folder_value_ = value; }

int32_t FileRefC::get_parent_number() { return parent_number_; }

void FileRefC::set_parent(int32_t number) { parent_number_ = number; }

const char* FileRefC::get_name() { return name_.c_str(); }

// Null is stored as an empty name, so get_name never returns null.
void FileRefC::set_name(const char* name) { name_ = name ? name : ""; }

void FileRefC::set_flags(uint32_t flags) { flags_ = flags; }

void FileRefC::add_flags(uint32_t bits) { flags_ |= bits; }

void FileRefC::remove_flags(uint32_t bits) { flags_ &= ~bits; }

void FileRefC::toggle_flags(uint32_t bits) { flags_ ^= bits; }

uint32_t FileRefC::get_flags() { return flags_; }
