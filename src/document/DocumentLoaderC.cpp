/*
 * Reads a chunked document, from a memory block or from a file, into the target's scene, file
 * list, devices and music name. parse walks the top-level chunks and dispatches each known one.
 * File entries create importer items through the class factory and are numbered in reading order.
 * When the source ends, those numbers patch the file-handle fields that the reader collected.
 * Errors become reader messages and a message box, and a document without a graphics device fails
 * to load.
 */
#include "document/DocumentLoaderC.h"

#include <cstdio>
#include <initializer_list>
#include <memory>

#include "demosystem/BaseObjC.h"
#include "demosystem/ChunkReaderC.h"
#include "demosystem/ClassDescC.h"
#include "demosystem/ClassFactoryC.h"
#include "demosystem/DeviceIfaceC.h"
#include "demosystem/DeviceSetC.h"
#include "demosystem/EditableObjC.h"
#include "demosystem/FamilyIdentC.h"
#include "demosystem/FileRefC.h"
#include "demosystem/FileRefListC.h"
#include "demosystem/ImportedItemC.h"
#include "demosystem/MemChunkReaderC.h"
#include "model/ChunkFields.h"

namespace {

// The driver created when the document brings no graphics device; its name and class are handed to
// the target as defaults before parsing.
const ClassIdentC kDefaultDeviceClass(0, 0x2710);
const char kDefaultDeviceName[] = "OpenGL Device Driver";
// The limit given to read_text for each stack buffer that receives a name from a chunk.
constexpr uint32_t kTextBufferSize = 2048;

// " (0x%08x, 0x%08x)" of a class identifier, cut to 31 characters.
std::string ident_text(const ClassIdentC& ident) {
    char text[32];
    std::snprintf(text, sizeof text, " (0x%08x, 0x%08x)", ident.first, ident.second);
    return text;
}

// Whether the class registered under `ident` makes objects of the given kind of
// family; an object of another kind must not be used in its place.
bool descriptor_in(ClassFactoryC* factory, const ClassIdentC& ident, std::initializer_list<FamilyIdentC> families) {
    PluginClass::ClassDescC* desc = factory->find_descriptor(ident);
    // An unregistered identifier counts as outside every family, so no object is created for it.
    if (!desc) return false;
    FamilyIdentC family = desc->family_ident();
    for (const FamilyIdentC& f : families)
        if (family == f) return true;
    return false;
}

int read_class_ident(ChunkReaderC& reader, ClassIdentC& ident) {
    // The second word is read only if the first succeeded, so the first failure code is the one
    // returned.
    int r = read_uint32(&reader, ident.first);
    if (r == kChunkOk) r = read_uint32(&reader, ident.second);
    return r;
}

}  // namespace

int DocumentLoaderC::load_document(const void* block, uint32_t size) {
    // Null or empty input returns with no box, and the previous load's messages stay in place.
    if (!block || size == 0) return kChunkNotOpen;
    MemChunkReaderC reader(target_.factory);
    int opened = reader.open_memory(block, size, kDocumentSignature, kDocumentSignatureLength);
    return open_and_report(reader, opened);
}

int DocumentLoaderC::load_document_file(const char* path) {
    ChunkReaderC reader(target_.factory);
    int opened = reader.open(path, kDocumentSignature, kDocumentSignatureLength);
    return open_and_report(reader, opened);
}

int DocumentLoaderC::open_and_report(ChunkReaderC& reader, int opened) {
    messages_.clear();
    failure_.clear();
    if (opened != kChunkOk) {
        // Only kChunkBadSignature gets the wrong-format text; any other open failure is reported
        // as unable to open.
        box("Load Error", opened == kChunkBadSignature ? "File is in wrong format." : "Cannot open file for input.");
        return opened;
    }
    int result = parse(reader);
    // Messages are copied out because the reader is a local of the caller and is gone once this
    // returns.
    for (int i = 0; i < reader.message_count(); ++i)
        if (const char* m = reader.message_at(i)) messages_.emplace_back(m);
    // kChunkEnd from parse counts as success, so callers get kChunkOk in both cases.
    if (result != kChunkOk && result != kChunkEnd) {
        failure_ = reader.failure();
        std::string text = "Loading file failed.\n\n";
        if (!messages_.empty()) {
            text += "Following error occured:\n";
            for (const std::string& m : messages_) text += m + "\n";
        }
        box("Load Error", text.c_str());
        return result;
    }
    return kChunkOk;
}

void DocumentLoaderC::box(const char* caption, const char* text) {
    if (target_.boxes) target_.boxes(LoadBox{caption, text});
}

void DocumentLoaderC::report_progress(ChunkReaderC& reader, bool start) {
    if (!target_.progress) return;
    // The memory reader reports size 0, so a block load always reports 0; a file at position 512
    // of 2048 reports 0.25.
    uint32_t size = reader.get_size();
    target_.progress(start || size == 0 ? 0.0f : float(reader.get_position()) / float(size));
}

int DocumentLoaderC::parse(ChunkReaderC& reader) {
    if (target_.default_device_name) *target_.default_device_name = kDefaultDeviceName;
    if (target_.default_device_class) *target_.default_device_class = kDefaultDeviceClass;
    report_progress(reader, true);

    // One entry per file-list chunk that was read, null where nothing was created;
    // documents refer to imported files by their position here.
    std::vector<FileRefC*> handles;
    for (;;) {
        int opened = reader.enter_chunk();
        if (opened != kChunkOk) {
            if (opened == kChunkEnd) return patch_and_check_device(reader, handles);
            return opened;
        }
        int result = kChunkOk;
        // Newer chunk versions and unknown identifiers are skipped, but the chunk is still left,
        // so reading continues with the next chunk.
        if (reader.chunk_version() <= kDocMaxVersion) {
            switch (reader.chunk_ident()) {
                case kDocFileEntry:
                    result = read_file_entry(reader, handles);
                    break;
                case kDocScene:
                    result = target_.scene->load(&reader);
                    break;
                case kDocMusic: {
                    char name[kTextBufferSize];
                    result = reader.read_text(name, sizeof name);
                    if (result == kChunkOk && target_.music_name) *target_.music_name = name;
                    break;
                }
                case kDocDevice:
                    result = read_device(reader);
                    break;
                default:
                    break;
            }
        }
        // leave_chunk and the progress report run before an error is returned.
        reader.leave_chunk();
        report_progress(reader, false);
        if (result != kChunkOk && result != kChunkEnd) return result;
    }
}

int DocumentLoaderC::read_file_entry(ChunkReaderC& reader, std::vector<FileRefC*>& handles) {
    int32_t parent = -1;
    uint32_t flags = 0;
    int result = kChunkOk;
    // Only this entry version carries flags and a parent; older entries keep flags 0 and parent
    // -1, so they are top-level files.
    if (reader.chunk_version() == kDocEntryVersionFolders) {
        result = read_uint32(&reader, flags);
        if (result == kChunkOk) result = read_int32(&reader, parent);
        if (result != kChunkOk) {
            // Every failure path pushes null, so position n in handles still matches the n-th
            // entry read.
            handles.push_back(nullptr);
            return result;
        }
    }
    char name[kTextBufferSize];
    // Bit 1 marks a folder whose name follows; a failed name read still adds a folder with an
    // empty name and then returns the error.
    if (flags & 1) {
        result = reader.read_text(name, sizeof name);
        FileRefC* folder = target_.file_list->add_folder(result == kChunkOk ? name : "", 0);
        folder->set_parent(parent);
        handles.push_back(folder);
        return result;
    }
    ClassIdentC ident;
    result = read_class_ident(reader, ident);
    if (result == kChunkOk) result = reader.read_text(name, sizeof name);
    if (result != kChunkOk) {
        handles.push_back(nullptr);
        return result;
    }
    BaseObjC* object = nullptr;
    // Only classes of the importable families are created, which is what makes the cast to
    // ImportedItemC below hold.
    if (descriptor_in(target_.factory, ident, {family::kImportable, family::kImageImportable}))
        object = target_.factory->create(ident);
    if (!object) {
        std::string message = std::string("- Load File: Importable ") + name + ident_text(ident) +
                              " cannot be created. Propably missing DLL.";
        reader.add_message(message.c_str());
        handles.push_back(nullptr);
        return kChunkReadFailed;
    }
    auto* item = static_cast<ImportedItemC*>(static_cast<EditableObjC*>(object));
    result = item->load(&reader);
    // The item joins the file list even when its own load failed, and that load's result is
    // returned.
    FileRefC* handle = target_.file_list->add_file(item, 0);
    handle->set_parent(parent);
    handles.push_back(handle);
    return result;
}

int DocumentLoaderC::read_device(ChunkReaderC& reader) {
    ClassIdentC ident;
    char name[kTextBufferSize];
    int result = read_class_ident(reader, ident);
    if (result == kChunkOk) result = reader.read_text(name, sizeof name);
    if (result != kChunkOk) return result;
    BaseObjC* object = nullptr;
    // Only descriptors of kind kKindDeviceDriver are created, so the object can be taken as a
    // DeviceIfaceC.
    if (auto* desc = target_.factory->find_descriptor(ident); desc && desc->class_kind() == PluginClass::kKindDeviceDriver)
        object = target_.factory->create(ident);
    if (!object) {
        std::string message = std::string("- Device driver: Device driver ") + name + ident_text(ident) +
                              " cannot be created. Propably missing DLL.";
        reader.add_message(message.c_str());
        return kChunkReadFailed;
    }
    auto* device = static_cast<DeviceIfaceC*>(object);
    result = device->load(&reader);
    // The device is added even when its load failed.
    target_.devices->add_device(device);
    return result;
}

int DocumentLoaderC::patch_and_check_device(ChunkReaderC& reader, const std::vector<FileRefC*>& handles) {
    // Each fixup names a field and an entry number. With entries [folder, null, file], number 2
    // patches the field to the file, while number 1 or 3 leaves the field unchanged and adds a
    // message.
    for (int i = 0; i < reader.ref_fixup_count(); ++i) {
        int32_t n = reader.ref_fixup_number(i);
        FileRefC** field = reader.ref_fixup_field(i);
        if (field && n >= 0 && size_t(n) < handles.size() && handles[size_t(n)])
            *field = handles[size_t(n)];
        else
            reader.add_message("Load Doc: FileHandle patching failed.");
    }
    // A graphics-family device from the document is the only way this returns success.
    if (target_.devices->find_by_family(family::kGraphicsDevice)) return kChunkOk;

    // The fallback is added when it can be created, but the result returned below is the same
    // either way.
    BaseObjC* fallback = target_.factory->create(kDefaultDeviceClass);
    box("Load Error", "No default device driver.");
    if (fallback)
        target_.devices->add_device(static_cast<DeviceIfaceC*>(fallback));
    else
        reader.add_message("Load Doc: Could not initialise graphics device.");
    // A document without its output device does not load.
    return kChunkNotOpen;
}
