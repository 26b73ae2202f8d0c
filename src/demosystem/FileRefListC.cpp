/*
 * Manages the document's owned list of file handles and their items. An ordinary list releases
 * both; a restore copy shares its master's handle pointers and releases nothing, so copy,
 * remove_at and the destructor all branch on is_restore_copy. When an undo log is set, additions,
 * removals and item exchanges are handed to it instead of being released.
 */
#include "demosystem/FileRefListC.h"

#include <cstddef>
#include <cstring>
#include <string>

#include "demosystem/DemoInterfaceC.h"
#include "demosystem/FileRefC.h"
#include "demosystem/ImportedItemC.h"
#include "demosystem/UndoLogC.h"

namespace {

bool is_separator(char c) { return c == '\\' || c == '/'; }

// The part after the last folder separator.
const char* file_part(const char* path) {
    // Starts at the whole path, so a name without separators comes back unchanged. For example,
    // "data\gfx/Logo.PNG" gives "Logo.PNG", and a trailing separator gives an empty string.
    const char* part = path;
    for (const char* p = path; *p; ++p)
        if (is_separator(*p)) part = p + 1;
    return part;
}

char lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

bool equal_nocase(const char* a, const char* b) {
    for (; *a && *b; ++a, ++b)
        if (lower(*a) != lower(*b)) return false;
    // Equal only when both strings end together, so "logo.png" does not match "logo.png2".
    return *a == *b;
}

}  // namespace

FileRefListC::FileRefListC(EditableObjC* master) : EditableObjC(master) {}

FileRefListC::~FileRefListC() {
    if (!is_restore_copy()) release_entries();
}

void FileRefListC::release_entries() {
    // Items are released first, while each handle is still alive to be asked for its item.
    for (FileRefC* handle : handles_)
        if (ImportedItemC* item = handle->get_item()) item->release();
    for (FileRefC* handle : handles_) handle->release();
    handles_.clear();
}

BaseObjC* FileRefListC::create() { return new FileRefListC(); }

EditableObjC* FileRefListC::create_restore_copy(EditableObjC* master) { return new FileRefListC(master); }

void FileRefListC::copy(EditableObjC* source) {
    auto* other = static_cast<FileRefListC*>(source);
    if (!other || other == this) return;
    // A restore copy's handles belong to its master, so they are only forgotten, never released.
    if (is_restore_copy())
        handles_.clear();
    else
        release_entries();
    for (FileRefC* from : other->handles_) {
        auto* handle = static_cast<FileRefC*>(from->clone());
        // The copy has nobody registered with it yet.
        handle->clear_users();
        handle->set_parent(from->get_parent_number());
        if (ImportedItemC* item = from->get_item()) {
            auto* item_copy = static_cast<ImportedItemC*>(item->clone());
            item_copy->set_owner(handle);
            handle->set_item(item_copy);
        }
        handles_.push_back(handle);
    }
    // Parent handles point into the source's list; point them at the copies.
    for (std::size_t i = 0; i < handles_.size(); ++i) {
        // Position i is the same entry in both lists, so a source parent found at j maps to the
        // copy at j. A parent outside the source list leaves the copy's parent handle null.
        FileRefC* parent = other->handles_[i]->get_parent();
        for (std::size_t j = 0; parent && j < other->handles_.size(); ++j)
            if (other->handles_[j] == parent) handles_[i]->set_parent_handle(handles_[j]);
    }
}

void FileRefListC::restore(EditableObjC* source) {
    auto* other = static_cast<FileRefListC*>(source);
    // Only the pointer vector is copied; the handles stay shared with the source, which is why a
    // restore copy never releases them.
    if (other && other != this) handles_ = other->handles_;
    EditableObjC::restore(source);
}

FamilyIdentC FileRefListC::get_base_type() { return FamilyIdentC(1, 4); }

int FileRefListC::save(ChunkWriterC*) { return 0; }

int FileRefListC::load(ChunkReaderC*) { return 0; }

FileRefC* FileRefListC::add_file(ImportedItemC* item, int32_t folder_value) {
    auto* handle = new FileRefC();
    handle->set_item(item);
    handle->set_folder_value(folder_value);
    if (item) item->set_owner(handle);
    handles_.push_back(handle);
    if (UndoLogC* log = get_undo_log()) {
        if (item) log->record(item, UndoLogC::kAdded);
        log->record(handle, UndoLogC::kAdded);
    }
    return handle;
}

FileRefC* FileRefListC::add_folder(const char* name, int32_t folder_value) {
    auto* handle = new FileRefC();
    handle->set_name(name);
    // Folder entries carry no item, so find_file and find_equal_item skip them, and
    // release_entries releases only the handle.
    handle->set_flags(FileRefC::kFolder);
    handle->set_folder_value(folder_value);
    handles_.push_back(handle);
    if (UndoLogC* log = get_undo_log()) log->record(handle, UndoLogC::kAdded);
    return handle;
}

int32_t FileRefListC::get_file_count() { return int32_t(handles_.size()); }

bool FileRefListC::exchange_item(int32_t index, const char* file_name, bool copy_old, DemoInterfaceC* iface) {
    UndoLogC* log = get_undo_log();
    FileRefC* handle = get_file(index);
    ImportedItemC* old_item = handle ? handle->get_item() : nullptr;
    // Checked before anything is built, so a missing log or item changes nothing.
    if (!log || !old_item) return false;

    // create yields an empty object of the old item's class, so the replacement has that class.
    auto* new_item = static_cast<ImportedItemC*>(old_item->create());
    if (!new_item) return false;
    // Reload keeps the old item's name and copies its values before loading. Replace takes the
    // given name, and a null name is read as empty.
    std::string name = copy_old ? (old_item->get_name() ? old_item->get_name() : "") : (file_name ? file_name : "");
    if (copy_old) new_item->copy(old_item);
    if (!new_item->load_file(name.c_str(), iface)) {
        new_item->release();
        return false;
    }
    if (iface)
        iface->init_item(new_item, 1);
    else
        new_item->initialise(1, nullptr);

    // The handle's previous state, the item that leaves and the one that comes; the
    // log keeps the old item for an undo.
    log->record(handle->duplicate(), UndoLogC::kChanged);
    log->record(old_item, UndoLogC::kRemoved);
    log->record(new_item, UndoLogC::kAdded);
    // The old item is detached from the handle but not released here.
    old_item->set_owner(nullptr);
    new_item->set_owner(handle);
    handle->set_item(new_item);
    // Notifying the handle passes the change to every registered user, so each one sees the new
    // item through the same handle.
    handle->notify_changed(handle);
    return true;
}

bool FileRefListC::reload_item(int32_t index, DemoInterfaceC* iface) {
    return exchange_item(index, nullptr, true, iface);
}

bool FileRefListC::replace_item(int32_t index, const char* file_name, DemoInterfaceC* iface) {
    return exchange_item(index, file_name, false, iface);
}

FileRefC* FileRefListC::find_file(const char* path, const FamilyIdentC& family, const ClassIdentC& class_filter) {
    const char* wanted = file_part(path ? path : "");
    // A null or empty path, or one ending in a separator, matches nothing.
    if (!*wanted) return nullptr;
    for (FileRefC* handle : handles_) {
        ImportedItemC* item = handle->get_item();
        if (!item) continue;
        const char* name = item->get_name();
        if (!equal_nocase(file_part(name ? name : ""), wanted)) continue;
        if (item->get_family() != family) continue;
        if (!class_filter.is_null() && item->get_class_ident() != class_filter) continue;
        return handle;
    }
    return nullptr;
}

FileRefC* FileRefListC::get_file(int32_t index) {
    return index >= 0 && index < get_file_count() ? handles_[std::size_t(index)] : nullptr;
}

FileRefC* FileRefListC::find_equal_item(ImportedItemC* item) {
    if (!item) return nullptr;
    for (FileRefC* handle : handles_) {
        ImportedItemC* held = handle->get_item();
        if (held && held->equals(item)) return handle;
    }
    return nullptr;
}

void FileRefListC::remove_file(FileRefC* handle) {
    for (std::size_t i = 0; i < handles_.size(); ++i)
        if (handles_[i] == handle) return remove_at(int32_t(i));
}

void FileRefListC::remove_at(int32_t index) {
    FileRefC* handle = get_file(index);
    if (!handle) return;
    ImportedItemC* item = handle->get_item();
    // The item is read before the handle can be released below.
    handles_.erase(handles_.begin() + index);
    if (UndoLogC* log = get_undo_log()) {
        if (item) log->record(item, UndoLogC::kRemoved);
        log->record(handle, UndoLogC::kRemoved);
    } else if (!is_restore_copy()) {
        // Without a log nobody could bring them back: the list owned them.
        if (item) item->release();
        handle->release();
    }
}

bool FileRefListC::check_item(int32_t index) {
    FileRefC* handle = get_file(index);
    UndoLogC* log = get_undo_log();
    // Without an entry or an undo log there is nothing to check, and the entry counts as sound; a
    // handle without an item does not.
    if (!handle || !log) return true;
    ImportedItemC* item = handle->get_item();
    if (!item) return false;
    UndoLogC* previous = item->get_undo_log();
    // The list's log is lent to the item for the check, and the item's own log is put back
    // afterwards.
    item->set_undo_log(log);
    bool sound = item->check_item();
    item->set_undo_log(previous);
    return sound;
}
