#include "image/RgbaImageC.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "demosystem/ChunkLoop.h"
#include "demosystem/DemoInterfaceC.h"
#include "image/Bitmap.h"
#include "image/BitmapCodec.h"
#include "image/DecodeCache.h"
#include "image/PendingAlphaMap.h"
#include "image/PictureDecode.h"
#include "support/FileSourceC.h"
#include "support/InputStream.h"
#include "support/MemoryInputStream.h"
#include "ui/MessageBox.h"

using namespace vexcode;

namespace {

const char* const kExtensions[] = {"jpg", "jpeg", "png", "pcx", "tga", nullptr};
const ClassIdentC kDrivers[] = {ClassIdentC(0, 0x2710)};

const PluginClass::ClassInfo kInfo = {
    .create = &PluginClass::create_instance<RgbaImageC>,
    .kind = PluginClass::kKindImporter,
    .ident = {RgbaImageC::kIdent[0], RgbaImageC::kIdent[1]},
    .family = {0, 0x2000001},
    .name = "RGB+A image",
    .description = "Importer for RGB+A images (Aug  7 2003)",
    .author = "The Velkaram developers",
    .copyright_line = "Copyright (c) 2003-2024 the Velkaram developers",
    .web_address = "https://velkaram.example.org/",
    .help_page = "res://rgba_image_import_help.html",
    .extensions = kExtensions,
    .needed_drivers = kDrivers,
    .needed_driver_count = 1,
};

constexpr uint32_t kNamesChunk = 0x1000;
constexpr uint32_t kBytesChunk = 0x2000;
const char* const kErrorCaption = "RGB+A Image importer error";

char g_info[256];

}  // namespace

PluginClass::ClassDescC& RgbaImageC::descriptor() {
    static PluginClass::StaticClassDescC desc(kInfo);
    return desc;
}

RgbaImageC::~RgbaImageC() {
    if (is_restore_copy()) return;
    deleteTexture(texture_);
    delete picture_;
    colour_bytes_.release();
    alpha_bytes_.release();
}

BaseObjC* RgbaImageC::create() { return new RgbaImageC(); }

EditableObjC* RgbaImageC::create_restore_copy(EditableObjC* master) { return new RgbaImageC(master); }

void RgbaImageC::restore(EditableObjC* source) {
    auto* other = static_cast<RgbaImageC*>(source);
    if (other && other != this) {
        colour_name_ = other->colour_name_;
        alpha_name_ = other->alpha_name_;
        colour_bytes_ = other->colour_bytes_;
        alpha_bytes_ = other->alpha_bytes_;
        texture_ = other->texture_;
        picture_ = other->picture_;
    }
    ImageItemC::restore(source);
}

int RgbaImageC::save(ChunkWriterC* writer) {
    int result = writer->start_chunk(kNamesChunk, 1);
    if (result == 0) result = write_name(writer, colour_name_.text());
    if (result == 0) result = write_name(writer, alpha_name_.text());
    if (result == 0) result = writer->finish_chunk();
    if (result == 0) result = writer->start_chunk(kBytesChunk, 1);
    if (result == 0) result = writeBytesField(writer, colour_bytes_);
    if (result == 0) result = writeBytesField(writer, alpha_bytes_);
    if (result == 0) result = writer->finish_chunk();
    return result;
}

int RgbaImageC::load(ChunkReaderC* reader) {
    int result = load_chunk_loop(reader, [&](uint32_t ident, uint32_t version) -> int {
        if (version != 1) return kChunkOk;
        if (ident == kNamesChunk) {
            char colour[256], alpha[256];
            int read = reader->read_text(colour, sizeof colour);
            if (read == kChunkOk) read = reader->read_text(alpha, sizeof alpha);
            if (read == kChunkOk) {
                colour_name_ = colour;
                alpha_name_ = alpha;
            }
            return read;
        }
        if (ident == kBytesChunk) {
            int read = readBytesField(reader, colour_bytes_);
            if (read == kChunkOk) read = readBytesField(reader, alpha_bytes_);
            return read;
        }
        return kChunkOk;
    });
    if (result != kChunkOk) return result;
    const std::string kind = "RGB+A image/" + std::to_string(codecIdForFileName(colour_name_.text())) + "/" +
                             std::to_string(codecIdForFileName(alpha_name_.text()));
    Bitmap* picture = DecodeCache::decode(
        kind.c_str(),
        {{colour_bytes_.data, size_t(colour_bytes_.size)}, {alpha_bytes_.data, size_t(alpha_bytes_.size)}}, [&] {
            MemoryInputStream colour(colour_bytes_.data, colour_bytes_.size);
            MemoryInputStream alpha(alpha_bytes_.data, alpha_bytes_.size);
            return decodeCombinedPicture(colour, colour_name_.text(), alpha, alpha_name_.text());
        });
    if (!picture) {
        char text[768];
        std::snprintf(text, sizeof text, "RGB+A image \"%s\" with alpha map \"%s\" cannot be decoded: %s",
                      colour_name_.text(), alpha_name_.text(), lastDecodeError());
        reader->add_message(text);
        return kChunkReadFailed;
    }
    delete picture_;
    picture_ = picture;
    // The bytes stay with the item: a document saved again must still carry its pictures.
    return kChunkOk;
}

const char* RgbaImageC::get_name() { return colour_name_.text(); }

void RgbaImageC::set_name(const char* name) { colour_name_ = name; }

bool RgbaImageC::load_file(const char* path, DemoInterfaceC* demo) {
    // The pending name belongs to this one import, whatever its outcome.
    // Stored like the colour picture's name, relative to the document, so that the
    // document can move with its pictures.
    const MString alphaName = demo ? demo->make_relative(pending_alpha_map()) : pending_alpha_map();
    clear_pending_alpha_map();
    if (!path) return false;
    demo_ = demo;
    ImportPath where;
    resolveImportPath(path, demo, where);
    FileSourceC source;
    source.set_base_folder(where.folder);
    source.set_mode(FileSourceC::kDiskOnly);

    if (alphaName.empty()) {
        ui::message_box("RGB+A Image importer information",
                        "Alpha-map filename is missing! Note that you can not use this\n"
                        "importer manually to import RGB+A Images. It is intended to be\n"
                        "used by other plugins.",
                        ui::Icon::kInformation);
        return false;
    }
    std::unique_ptr<InputStream> colour(source.open_input(where.name));
    if (!colour) return false;
    std::unique_ptr<InputStream> alpha(source.open_input(alphaName.text()));
    if (!alpha) {
        char text[512];
        std::snprintf(text, sizeof text, "Unable to open alpha-map \"%s\"", alphaName.text());
        ui::message_box(kErrorCaption, text, ui::Icon::kError);
        return false;
    }
    std::unique_ptr<Bitmap> picture(decodeCombinedPicture(*colour, where.name, *alpha, alphaName.text()));
    if (!picture) {
        // A size mismatch is the one failure the user can only understand with words.
        const char* reason = lastDecodeError();
        if (std::strncmp(reason, "the alpha map is", 16) == 0) {
            char text[2600];
            std::snprintf(text, sizeof text, "Alpha-map \"%s\" does not fit \"%s\": %s", alphaName.text(), where.name,
                          reason);
            ui::message_box(kErrorCaption, text, ui::Icon::kError);
        }
        return false;
    }
    FileBytes colourBytes, alphaBytes;
    if (!readWholeInput(*colour, colourBytes)) return false;
    if (!readWholeInput(*alpha, alphaBytes)) {
        colourBytes.release();
        return false;
    }
    colourBytes.moveTo(colour_bytes_);
    alphaBytes.moveTo(alpha_bytes_);
    colour_name_ = where.name;
    alpha_name_ = alphaName;
    delete picture_;
    picture_ = picture.release();
    return true;
}

int32_t RgbaImageC::initialise(int32_t reason, DemoInterfaceC* demo) {
    int32_t result = ImageItemC::initialise(reason, demo);
    if (demo) demo_ = demo;
    if (!findOpenGLDevice(demo_)) return result;
    if (reason == 1 || reason == 4) {
        createTexture(picture_, texture_);
        // From here on the pixels live only in the texture.
        if (texture_.name) {
            delete picture_;
            picture_ = nullptr;
        }
    }
    if (reason == 2 || reason == 3) deleteTexture(texture_);
    return result;
}

ClassIdentC RgbaImageC::get_class_ident() { return ClassIdentC(kIdent[0], kIdent[1]); }

const char* RgbaImageC::get_class_name() { return "RGB+A image"; }

const char* RgbaImageC::get_info() {
    std::snprintf(g_info, sizeof g_info, "32-bit RGB+A (%d+%d kB)", colour_bytes_.size / 1024, alpha_bytes_.size / 1024);
    return g_info;
}

void RgbaImageC::bind_texture(DeviceIfaceC* device, uint32_t flags) { bindTexture(texture_, device, flags); }
