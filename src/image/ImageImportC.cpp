#include "image/ImageImportC.h"

#include <cstdio>
#include <memory>
#include <string>

#include "demosystem/ChunkLoop.h"
#include "demosystem/DemoInterfaceC.h"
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
const ClassIdentC kDrivers[] = {ClassIdentC(0, 0x2710)};

const PluginClass::ClassInfo kInfo = {
    .create = &PluginClass::create_instance<ImageImportC>,
    .kind = PluginClass::kKindImporter,
    .ident = {ImageImportC::kIdent[0], ImageImportC::kIdent[1]},
    .family = {0, 0x2000001},
    .name = "Image",
    .description = "Importer for images (Aug  7 2003)",
    .author = "The Velkaram developers",
    .copyright_line = "Copyright (c) 2003-2024 the Velkaram developers",
    .web_address = "https://velkaram.example.org/",
    .help_page = "res://image_import_help.html",
    .extensions = kExtensions,
    .needed_drivers = kDrivers,
    .needed_driver_count = 1,
};

char g_info[256];

// The picture in `bytes`, decoded as `name` says, through the cache when it is on.
Bitmap* decodeKept(const FileBytes& bytes, const char* name) {
    const std::string kind = "Image/" + std::to_string(codecIdForFileName(name));
    return DecodeCache::decode(kind.c_str(), {{bytes.data, size_t(bytes.size)}}, [&] {
        MemoryInputStream in(bytes.data, bytes.size);
        return decodePicture(in, name);
    });
}

}  // namespace

PluginClass::ClassDescC& ImageImportC::descriptor() {
    static PluginClass::StaticClassDescC desc(kInfo);
    return desc;
}

ImageImportC::~ImageImportC() {
    if (is_restore_copy()) return;
    deleteTexture(texture_);
    delete picture_;
    bytes_.release();
}

BaseObjC* ImageImportC::create() { return new ImageImportC(); }

EditableObjC* ImageImportC::create_restore_copy(EditableObjC* master) { return new ImageImportC(master); }

void ImageImportC::copy(EditableObjC* source) {
    auto* other = static_cast<ImageImportC*>(source);
    if (!other || other == this) return;
    name_ = other->name_;
    FileBytes bytes;
    if (other->bytes_.data) {
        MemoryInputStream in(other->bytes_.data, other->bytes_.size);
        if (!readWholeInput(in, bytes)) return;
    }
    std::unique_ptr<Bitmap> picture;
    if (other->picture_) {
        picture.reset(new Bitmap());
        try {
            picture->copyFrom(*other->picture_);
        } catch (const RuntimeException&) {
            bytes.release();
            return;
        }
    }
    bytes.moveTo(bytes_);
    delete picture_;
    picture_ = picture.release();
}

void ImageImportC::restore(EditableObjC* source) {
    auto* other = static_cast<ImageImportC*>(source);
    if (other && other != this) {
        name_ = other->name_;
        bytes_ = other->bytes_;
        texture_ = other->texture_;
        picture_ = other->picture_;
    }
    ImageItemC::restore(source);
}

int ImageImportC::save(ChunkWriterC* writer) { return saveNamedFile(writer, name_.text(), bytes_); }

int ImageImportC::load(ChunkReaderC* reader) {
    int result = loadNamedFile(reader, name_, bytes_);
    if (result != kChunkOk) return result;
    Bitmap* picture = decodeKept(bytes_, name_.text());
    if (!picture) {
        char text[512];
        std::snprintf(text, sizeof text, "Image \"%s\" cannot be decoded: %s", name_.text(), lastDecodeError());
        reader->add_message(text);
        return kChunkReadFailed;
    }
    delete picture_;
    picture_ = picture;
    // The bytes stay with the item: a document saved again must still carry its picture.
    return kChunkOk;
}

const char* ImageImportC::get_name() { return name_.text(); }

void ImageImportC::set_name(const char* name) { name_ = name; }

bool ImageImportC::load_file(const char* path, DemoInterfaceC* demo) {
    if (!path) return false;
    demo_ = demo;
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
        picture.reset(decodePicture(*in, where.name));
        if (!picture) return false;
        if (!readWholeInput(*in, bytes)) return false;
    }
    bytes.moveTo(bytes_);
    name_ = where.name;
    delete picture_;
    picture_ = picture.release();
    return true;
}

int32_t ImageImportC::initialise(int32_t reason, DemoInterfaceC* demo) {
    int32_t result = ImageItemC::initialise(reason, demo);
    if (demo) demo_ = demo;
    if (!findOpenGLDevice(demo_)) return result;
    if (reason == 1 || reason == 4) createTexture(picture_, texture_);
    if (reason == 2 || reason == 3) deleteTexture(texture_);
    return result;
}

ClassIdentC ImageImportC::get_class_ident() { return ClassIdentC(kIdent[0], kIdent[1]); }

const char* ImageImportC::get_class_name() { return "Image"; }

const char* ImageImportC::get_info() {
    if (!picture_) return "";
    std::snprintf(g_info, sizeof g_info, "%d x %d  %d bpp", picture_->width(), picture_->height(),
                  picture_->bitsPerPixel());
    return g_info;
}

float ImageImportC::get_width() { return picture_ ? float(picture_->width()) : 0.0f; }
float ImageImportC::get_height() { return picture_ ? float(picture_->height()) : 0.0f; }
int32_t ImageImportC::get_pixel_width() { return picture_ ? picture_->width() : 0; }
int32_t ImageImportC::get_pixel_height() { return picture_ ? picture_->height() : 0; }
int32_t ImageImportC::get_row_length() { return picture_ ? picture_->pitch() / picture_->bytesPerPixel() : 0; }
int32_t ImageImportC::get_bits_per_pixel() { return picture_ ? 32 : 0; }
uint8_t* ImageImportC::get_pixels() { return picture_ ? picture_->pixels() : nullptr; }

void ImageImportC::bind_texture(DeviceIfaceC* device, uint32_t flags) { bindTexture(texture_, device, flags); }
