/*
 * Serves imports and paths to the demo's objects. Paths are resolved against a stored document
 * folder, and make_relative and make_absolute return their results in per-thread buffers.
 * import_file turns a path into its relative and absolute forms and reuses an entry the file list
 * already has. Otherwise it collects importer descriptors from the factory by extension and
 * creates the item directly when there is one candidate. With several candidates it asks a held
 * chooser object. Sessions form a stack: the innermost one supplies the folder value for new
 * handles and remembers chooser answers per extension. Held objects are released when the
 * interface is destroyed.
 */
#include "demosystem/DemoInterfaceC.h"

#include <cstddef>
#include <cstdio>
#include <cstring>

#include "demosystem/ClassDescC.h"
#include "demosystem/ClassFactoryC.h"
#include "demosystem/FileRefC.h"
#include "demosystem/FileRefListC.h"
#include "demosystem/HeldObjC.h"
#include "demosystem/ImportedItemC.h"
#include "demosystem/ImporterChooserC.h"
#include "platform/DebugLog.h"

namespace {

// Both separators count on every platform.
bool is_separator(char c) { return c == '\\' || c == '/'; }

// Lowers ASCII letters only, independent of locale.
char lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

std::string lower_text(const std::string& text) {
    std::string out = text;
    for (char& c : out) c = lower(c);
    return out;
}

// Whether `text` begins with the first `n` characters of `prefix`.
bool begins_with(const char* text, const char* prefix, std::size_t n, bool ignore_case) {
    // Stops at text's terminator, so a text shorter than n fails. Only n characters of prefix are
    // read.
    for (std::size_t i = 0; i < n; ++i) {
        if (!text[i]) return false;
        if (ignore_case ? lower(text[i]) != lower(prefix[i]) : text[i] != prefix[i]) return false;
    }
    return true;
}

// The extension of the path's file name, without its dot; "" when there is none.
std::string extension_of(const char* path) {
    // name moves past the last separator so that a dot in a folder name is ignored. For
    // "C:\\a.b\\pic.JPG" the result is "JPG"; for "C:\\a.b\\readme" it is "".
    const char* name = path;
    for (const char* p = path; *p; ++p)
        if (is_separator(*p)) name = p + 1;
    // strrchr takes the last dot, so "x.tar.gz" yields "gz".
    const char* dot = std::strrchr(name, '.');
    return dot ? std::string(dot + 1) : std::string();
}

// A POSIX folder: names are case-sensitive and joined with "/".
bool is_posix_folder(const std::string& folder) { return !folder.empty() && folder[0] == '/'; }

// The results of make_relative and make_absolute: each call overwrites the previous
// result of the same thread; the buffers grow as needed. Per thread, so that documents
// built on two threads at once do not read each other's paths.
std::string& relative_buffer() {
    // Each thread has its own buffer, so a pointer stays valid until the next call on that thread.
    thread_local std::string buffer;
    return buffer;
}

std::string& absolute_buffer() {
    thread_local std::string buffer;
    return buffer;
}

}  // namespace

DemoInterfaceC::DemoInterfaceC(DeviceSetC* devices, FrameTimeC* time_base, FileRefListC* files,
                               ClassFactoryC* factory)
    : factory_(factory), files_(files), devices_(devices), time_base_(time_base) {}

// Releases in the order the objects were held.
DemoInterfaceC::~DemoInterfaceC() {
    for (HeldObjC* object : held_) object->release();
}

FileRefC* DemoInterfaceC::import_file(const char* path, const FamilyIdentC& family_filter,
                                      const ClassIdentC& class_filter) {
    // A null path is handled as the empty path.
    if (!path) path = "";
    const std::string absolute = make_absolute(path);
    const std::string relative = make_relative(path);

    if (files_) {
        // The list is searched by the relative form, which is also the name the item is loaded
        // under below.
        if (FileRefC* existing = files_->find_file(relative.c_str(), family_filter, class_filter)) {
            platform::debug_log("file '%s' already exists\n", absolute.c_str());
            return existing;
        }
    }

    // The file is opened only to prove it exists and can be read, then closed at once.
    if (std::FILE* probe = std::fopen(absolute.c_str(), "rb")) {
        std::fclose(probe);
    } else {
        platform::debug_log("file '%s' does not exists\n", absolute.c_str());
        return nullptr;
    }

    // Lowered so that matching ignores case and agrees with the lower-case keys of a session's
    // extension map.
    const std::string extension = lower_text(extension_of(path));
    if (extension.empty()) {
        platform::debug_log("The file has no extension (%s)\n", absolute.c_str());
        return nullptr;
    }

    // One candidate per accepted extension that begins with the file's extension, so
    // an importer can be offered twice ("jp" matches "jpg" and "jpeg").
    std::vector<PluginClass::ClassDescC*> candidates;
    // Without a factory there are no candidates, so the import fails below.
    const int count = factory_ ? factory_->get_classdesc_count() : 0;
    for (int i = 0; i < count; ++i) {
        PluginClass::ClassDescC* descriptor = factory_->get_classdesc(i);
        if (!descriptor || descriptor->class_kind() != PluginClass::kKindImporter) continue;
        if (!family_filter.is_null()) {
            if (descriptor->family_ident() != family_filter) continue;
            if (!class_filter.is_null() && descriptor->class_ident() != class_filter) continue;
        }
        for (int e = 0; e < descriptor->extension_count(); ++e) {
            const char* accepted = descriptor->extension_at(e);
            // The accepted extension must begin with the file's extension, ignoring case. "TGA"
            // accepts "tga", but "jpg" does not accept "jpeg" because 'g' differs from 'e'.
            if (accepted && begins_with(accepted, extension.c_str(), extension.size(), true))
                candidates.push_back(descriptor);
        }
    }

    ImportedItemC* item = nullptr;
    // Only a single matching pair goes straight to create(). An importer that matches through two
    // of its extensions still goes to the chooser.
    if (candidates.size() == 1) {
        item = static_cast<ImportedItemC*>(candidates[0]->create());
        if (!item) {
            platform::debug_output("Could not create importable\n");
            return nullptr;
        }
    } else {
        HeldObjC* chooser = find_held(ImporterChooserC::ident());
        // The chooser path needs a session, because choose_and_create() works on sessions_.back(),
        // and it needs a held chooser.
        if (candidates.empty() || sessions_.empty() || !chooser) {
            platform::debug_output("Could not create importable\n");
            return nullptr;
        }
        item = choose_and_create(candidates, extension, relative);
        if (!item) return nullptr;
    }

    // The item loads by the relative name. On failure it is released here, since it never reached
    // the list.
    if (!item->load_file(relative.c_str(), this)) {
        item->release();
        platform::debug_output("load_file() failed\n");
        return nullptr;
    }
    init_item(item, 1);
    // Handles imported outside any session get folder value 0.
    const int32_t folder_value = sessions_.empty() ? 0 : sessions_.back().folder_value;
    return files_ ? files_->add_file(item, folder_value) : nullptr;
}

ImportedItemC* DemoInterfaceC::choose_and_create(const std::vector<PluginClass::ClassDescC*>& candidates,
                                                 const std::string& extension, const std::string& relative) {
    Session& session = sessions_.back();
    // A remembered choice skips the chooser entirely. Lookup uses the file's full extension, so
    // the choice applies only when that extension equals one the chosen importer accepts.
    auto remembered = session.extension_map.find(extension);
    if (remembered != session.extension_map.end())
        return static_cast<ImportedItemC*>(remembered->second->create());

    // Cannot be null here, because import_file() checked it before calling.
    auto* chooser = static_cast<ImporterChooserC*>(find_held(ImporterChooserC::ident()));
    // Each row reads like "Name (*.jpg, *.jpeg)". The row number is the candidate's index, which
    // chosen_index() is checked against.
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        PluginClass::ClassDescC* descriptor = candidates[i];
        std::string line = descriptor->get_name() ? descriptor->get_name() : "";
        line += " (";
        for (int e = 0; e < descriptor->extension_count(); ++e) {
            if (e) line += ", ";
            const char* accepted = descriptor->extension_at(e);
            line += "*.";
            line += accepted ? accepted : "";
        }
        line += ")";
        chooser->add_line(int32_t(i), line.c_str());
    }
    chooser->set_file_name(relative.c_str());
    // When run() returns false, no item is created.
    if (!chooser->run()) return nullptr;
    const int32_t chosen = chooser->chosen_index();
    if (chosen < 0 || std::size_t(chosen) >= candidates.size()) return nullptr;

    PluginClass::ClassDescC* descriptor = candidates[std::size_t(chosen)];
    // Every accepted extension of the chosen importer is stored lower-cased in the innermost
    // session only, so the choice ends with that session.
    if (chooser->applies_to_all()) {
        for (int e = 0; e < descriptor->extension_count(); ++e)
            if (const char* accepted = descriptor->extension_at(e))
                session.extension_map[lower_text(accepted)] = descriptor;
    }
    return static_cast<ImportedItemC*>(descriptor->create());
}

// A null item gives 0 without a call.
int32_t DemoInterfaceC::init_item(ImportedItemC* item, int32_t reason) {
    return item ? item->initialise(reason, this) : 0;
}

void DemoInterfaceC::notify_file_users(FileRefC* handle) {
    if (!files_ || !handle) return;
    for (int32_t i = 0; i < files_->get_file_count(); ++i) {
        FileRefC* entry = files_->get_file(i);
        ImportedItemC* item = entry ? entry->get_item() : nullptr;
        if (!item) continue;
        // The break stops at the first matching reference, so an item is told once even if it
        // references the handle twice.
        for (int32_t r = 0; r < item->get_reference_count(); ++r) {
            if (item->get_reference(r) == handle) {
                item->notify_changed(handle);
                break;
            }
        }
    }
}

FileRefListC* DemoInterfaceC::get_file_list() { return files_; }

DeviceSetC* DemoInterfaceC::get_device_set() { return devices_; }

FrameTimeC* DemoInterfaceC::get_time_base() { return time_base_; }

const char* DemoInterfaceC::set_document_folder(const char* folder) {
    document_folder_ = folder ? folder : "";
    // Only one separator is removed, so "C:\\demo\\\\" is stored as "C:\\demo\\".
    if (!document_folder_.empty() && is_separator(document_folder_.back())) document_folder_.pop_back();
    return document_folder_.c_str();
}

const char* DemoInterfaceC::get_document_folder() { return document_folder_.c_str(); }

bool DemoInterfaceC::is_relative_path(const char* path) {
    // A null path counts as relative.
    if (!path) return true;
    const std::size_t length = std::strlen(path);
    if (length > 2 && ((path[0] == '\\' && path[1] == '\\') || (path[0] == '/' && path[1] == '/'))) return false;
    // A drive needs a separator after the colon, so "C:x" counts as relative.
    if (length > 2 && path[1] == ':' && is_separator(path[2])) return false;
    if (path[0] == '/') return false;
    return true;
}

const char* DemoInterfaceC::make_relative(const char* path) {
    if (!path) path = "";
    const std::string& folder = document_folder_;
    const std::size_t n = folder.size();
    std::string result = path;
    // Only a path that continues with a separator right after the folder lies inside
    // it ("C:\\demo2\\x" is not inside "C:\\demo").
    if (!is_relative_path(path) && n >= 3 && std::strlen(path) > n + 1 &&
        begins_with(path, folder.c_str(), n, !is_posix_folder(folder)) && is_separator(path[n]))
        result = path + n + 1;
    relative_buffer() = std::move(result);
    return relative_buffer().c_str();
}

const char* DemoInterfaceC::make_absolute(const char* path) {
    if (!path) path = "";
    std::string result;
    // With an empty folder, the empty text is not POSIX, so "a.png" becomes "\\a.png".
    if (is_relative_path(path)) {
        result = document_folder_;
        result += is_posix_folder(document_folder_) ? "/" : "\\";
        result += path;
    } else {
        result = path;
    }
    absolute_buffer() = std::move(result);
    return absolute_buffer().c_str();
}

void DemoInterfaceC::hold(HeldObjC* object) {
    if (object) held_.push_back(object);
}

// The first object held with that identifier wins.
HeldObjC* DemoInterfaceC::find_held(const ClassIdentC& ident) {
    for (HeldObjC* object : held_)
        if (object->held_ident() == ident) return object;
    return nullptr;
}

void DemoInterfaceC::set_session_folder(int32_t value) {
    // Has no effect when no session is open.
    if (!sessions_.empty()) sessions_.back().folder_value = value;
}

int32_t DemoInterfaceC::begin_session() {
    // Identifiers start at 1 and keep increasing, so an ended session's identifier is never issued
    // again.
    sessions_.push_back(Session{{}, next_session_++, 0});
    return sessions_.back().ident;
}

void DemoInterfaceC::end_session(int32_t ident) {
    if (sessions_.empty()) {
        platform::debug_output("DemoInterfaceC::end_session(): no sessions to end!\n");
        return;
    }
    // Only the innermost session can end. A mismatched identifier leaves the stack unchanged.
    if (sessions_.back().ident != ident) {
        platform::debug_log("DemoInterfaceC::end_session(): session ID mismatch! (%d != %d)\n",
                            sessions_.back().ident, ident);
        return;
    }
    sessions_.pop_back();
}
