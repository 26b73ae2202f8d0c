#include "engine/TextureManager.h"

#include <string>

#include "demosystem/ChunkReaderC.h"
#include "demosystem/ChunkWriterC.h"
#include "demosystem/ClassIdentC.h"
#include "demosystem/DemoInterfaceC.h"
#include "demosystem/FamilyIdentC.h"
#include "demosystem/FileRefC.h"
#include "image/PendingAlphaMap.h"
#include "demosystem/ImageItemC.h"
#include "model/ChunkFields.h"
#include "model/FileParamC.h"
#include "model/ParamGroupBaseC.h"
#include "model/ParameterC.h"
#include "platform/GLHeaders.h"

namespace vexcode {

thread_local int32_t TextureManager::pending_slot_ = -1;

namespace {

// The "Gray RAM image" importer: displacement maps are read as 8-bit gray pixels.
const ClassIdentC kGrayRamImporter{0x925B0FE9, 0x15E94B42};

constexpr uint32_t kBindFlags = 0x28;  // linear filtering

ImageItemC* image_of(FileRefC* file) {
    if (!file) return nullptr;
    ImportedItemC* item = file->get_item();
    if (!item || !(item->get_family() == family::kImageImportable)) return nullptr;
    return static_cast<ImageItemC*>(item);
}

}  // namespace

TextureManager::~TextureManager() {
    for (Entry* e : entries_) delete e;
}

int32_t TextureManager::load(const char* name, uint32_t flags) { return loadWithAlpha(name, nullptr, flags); }

int32_t TextureManager::loadWithAlpha(const char* name, const char* alpha_name, uint32_t flags) {
    const int32_t slot = pending_slot_ >= 0 && pending_slot_ <= 9 ? pending_slot_ : -1;
    pending_slot_ = -1;
    if (!name) return 0;
    const MString alpha(alpha_name);
    for (int32_t i = 0; i < entries_.count(); ++i) {
        const Entry& e = *entries_[i];
        if (e.name.compare_nocase(name) == 0 && e.alpha_name.compare_nocase(alpha.text()) == 0 && e.flags == flags &&
            e.slot == slot)
            return i + 1;
    }
    if (!iface_) return 0;
    FileRefC* file = nullptr;
    if (flags == kColorTexture && !alpha.empty()) {
        set_pending_alpha_map(alpha.text());
        file = iface_->import_file(name, family::kImageImportable, ClassIdentC(kRgbaImporterA, kRgbaImporterB));
        // A failed import may not have taken the name; it must not reach a later import.
        clear_pending_alpha_map();
    } else if (flags == kColorTexture) {
        file = iface_->import_file(name, family::kImageImportable, ClassIdentC(0, 0));
    } else if (flags == kDisplacementImage) {
        file = iface_->import_file(name, family::kImportable, kGrayRamImporter);
    }
    if (!file) return 0;
    Entry* e = new Entry();
    e->name = name;
    e->alpha_name = alpha;
    e->flags = flags;
    e->file = file;
    e->slot = slot;
    try {
        entries_.append(e);
    } catch (...) {
        delete e;
        throw;
    }
    return entries_.count();
}

ImageItemC* TextureManager::image(int32_t handle) {
    if (handle < 1 || handle > entries_.count()) return nullptr;
    return image_of(entries_[handle - 1]->file);
}

void TextureManager::setFrame(int32_t time, DeviceIfaceC* device, ParamGroupBaseC* textures) {
    time_ = time;
    device_ = device;
    textures_ = textures;
}

void TextureManager::bind(int32_t handle) {
    if (handle < 1 || handle > entries_.count()) return;
    const Entry& e = *entries_[handle - 1];
    if (e.slot >= 0 && textures_ && e.slot < textures_->param_count()) {
        ParameterC* param = textures_->param_at(e.slot);
        if (param && param->get_type() == ParameterC::kTypeFile) {
            FileRefC* file = nullptr;
            int32_t local = 0;
            static_cast<FileParamC*>(param)->get_file_and_time(time_, file, local);
            if (ImageItemC* item = image_of(file)) {
                // An item may draw while it evaluates (a nested scene); the scene's
                // model-view matrix must survive it.
                glPushMatrix();
                item->evaluate(local);
                glPopMatrix();
                item->bind_texture(device_, kBindFlags);
                return;
            }
        }
    }
    if (ImageItemC* item = image_of(e.file)) {
        item->evaluate(time_);
        item->bind_texture(device_, kBindFlags);
    }
}

int TextureManager::save(ChunkWriterC& writer) {
    int rc = write_uint8(&writer, 1);
    if (rc == 0) rc = write_int32(&writer, entries_.count());
    for (int32_t i = 0; rc == 0 && i < entries_.count(); ++i) {
        const Entry& e = *entries_[i];
        rc = writer.write_text(e.name.left(255).text());
        if (rc == 0) rc = writer.write_text(e.alpha_name.left(255).text());
        if (rc == 0) rc = write_uint8(&writer, uint8_t(e.flags));
        if (rc == 0) rc = write_int32(&writer, writer.file_number(e.file));
        if (rc == 0) rc = write_int32(&writer, e.slot);
    }
    return rc;
}

int TextureManager::load(ChunkReaderC& reader) {
    uint8_t version = 0;
    int rc = read_uint8(&reader, version);
    if (rc != 0) return rc;
    if (version > 1) return kChunkBadSignature;
    int32_t count = 0;
    rc = read_int32(&reader, count);
    // Entries are read one at a time: a damaged count runs out of data, not of memory.
    for (int32_t i = 0; rc == 0 && i < count; ++i) {
        std::string name, alpha;
        uint8_t flags = 0;
        int32_t number = -1, slot = -1;
        rc = read_string(&reader, name);
        if (rc == 0 && version == 1) rc = read_string(&reader, alpha);
        if (rc == 0) rc = read_uint8(&reader, flags);
        if (rc == 0) rc = read_int32(&reader, number);
        if (rc == 0 && version == 1) rc = read_int32(&reader, slot);
        if (rc != 0) break;
        Entry* e = new Entry();
        e->name = name.c_str();
        e->alpha_name = alpha.c_str();
        e->flags = flags;
        e->slot = slot >= 0 && slot <= 9 ? slot : -1;
        try {
            entries_.append(e);
        } catch (...) {
            delete e;
            throw;
        }
        reader.add_ref_fixup(&e->file, number);
    }
    return rc;
}

}  // namespace vexcode
