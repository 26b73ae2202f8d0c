#include "image/GrayRamImageC.h"

#include <cstdio>
#include <memory>
#include <string>

#include "demosystem/ChunkLoop.h"
#include "image/Bitmap.h"
#include "image/BitmapCodec.h"
#include "image/DecodeCache.h"
#include "image/PictureDecode.h"
#include "support/FileSourceC.h"
#include "support/InputStream.h"
#include "support/MemoryInputStream.h"

using namespace vexcode;

namespace {

const char* const kExtensions[] = {"jpg", "jpeg", "png", "pcx", "tga", nullptr};

const PluginClass::ClassInfo kInfo = {
    .create = &PluginClass::create_instance<GrayRamImageC>,
    .kind = PluginClass::kKindImporter,
    .ident = {GrayRamImageC::kIdent[0], GrayRamImageC::kIdent[1]},
    .family = {0, 0x2000000},
    .name = "Gray RAM image",
    .description = "Importer for grayscale RAM images (Aug  7 2003)",
    .author = "The Velkaram developers",
    .copyright_line = "Copyright (c) 2003-2024 the Velkaram developers",
    .web_address = "https://velkaram.example.org/",
    .help_page = "res://gray_ram_image_import_help.html",
    .extensions = kExtensions,
    .needed_drivers = nullptr,
    .needed_driver_count = 0,
};

char g_info[256];

// The gray picture in `bytes`, decoded as `name` says, through the cache when it is on.
Bitmap* decodeKept(const FileBytes& bytes, const char* name) {
    const std::string kind = "Gray RAM image/" + std::to_string(codecIdForFileName(name));
    return DecodeCache::decode(kind.c_str(), {{bytes.data, size_t(bytes.size)}}, [&] {
        MemoryInputStream in(bytes.data, bytes.size);
        return decodeGrayPicture(in, name);
    });
}

}  // namespace

PluginClass::ClassDescC& GrayRamImageC::descriptor() {
    static PluginClass::StaticClassDescC desc(kInfo);
    return desc;
}

GrayRamImageC::~GrayRamImageC() {
    if (is_restore_copy()) return;
    delete picture_;
    bytes_.release();
}

BaseObjC* GrayRamImageC::create() { return new GrayRamImageC(); }

EditableObjC* GrayRamImageC::create_restore_copy(EditableObjC* master) { return new GrayRamImageC(master); }

void GrayRamImageC::restore(EditableObjC* source) {
    auto* other = static_cast<GrayRamImageC*>(source);
    if (other && other != this) {
        name_ = other->name_;
        bytes_ = other->bytes_;
        picture_ = other->picture_;
    }
    ImportedItemC::restore(source);
}

int GrayRamImageC::save(ChunkWriterC* writer) { return saveNamedFile(writer, name_.text(), bytes_); }

int GrayRamImageC::load(ChunkReaderC* reader) {
    int result = loadNamedFile(reader, name_, bytes_);
    if (result != kChunkOk) return result;
    Bitmap* picture = decodeKept(bytes_, name_.text());
    if (!picture) {
        char text[512];
        std::snprintf(text, sizeof text, "Gray RAM image \"%s\" cannot be decoded: %s", name_.text(), lastDecodeError());
        reader->add_message(text);
        return kChunkReadFailed;
    }
    delete picture_;
    picture_ = picture;
    // The bytes stay with the item: a document saved again must still carry its picture.
    return kChunkOk;
}

const char* GrayRamImageC::get_name() { return name_.text(); }

void GrayRamImageC::set_name(const char* name) { name_ = name; }

bool GrayRamImageC::load_file(const char* path, DemoInterfaceC* demo) {
    if (!path) return false;
    ImportPath where;
    resolveImportPath(path, demo, where);
    FileSourceC source;
    source.set_base_folder(where.folder);
    source.set_mode(FileSourceC::kDiskOnly);
    std::unique_ptr<InputStream> in(source.open_input(where.name));
    if (!in) return false;
    std::unique_ptr<Bitmap> picture;
    FileBytes bytes;
    if (DecodeCache::enabled()) {
        // The bytes are the cache's key: read first, so an unchanged file is not decoded.
        if (!readWholeInput(*in, bytes)) return false;
        picture.reset(decodeKept(bytes, where.name));
        if (!picture) {
            bytes.release();
            return false;
        }
    } else {
        picture.reset(decodeGrayPicture(*in, where.name));
        if (!picture) return false;
        if (!readWholeInput(*in, bytes)) return false;
    }
    bytes.moveTo(bytes_);
    name_ = where.name;
    delete picture_;
    picture_ = picture.release();
    return true;
}

FamilyIdentC GrayRamImageC::get_family() { return FamilyIdentC(0, 0x2000000); }

ClassIdentC GrayRamImageC::get_class_ident() { return ClassIdentC(kIdent[0], kIdent[1]); }

const char* GrayRamImageC::get_class_name() { return "Gray RAM image"; }

const char* GrayRamImageC::get_info() {
    if (!picture_) return "(no info)";
    std::snprintf(g_info, sizeof g_info, "%s %d x %d x %dbit", picture_->format() == GRAY8 ? "GRAY" : "RGBA",
                  picture_->width(), picture_->height(), picture_->bitsPerPixel());
    return g_info;
}
