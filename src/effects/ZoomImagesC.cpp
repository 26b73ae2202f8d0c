#include "effects/ZoomImagesC.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <memory>

#include "demosystem/ChunkLoop.h"
#include "demosystem/DemoInterfaceC.h"
#include "effects/ZoomEffectC.h"
#include "image/Bitmap.h"
#include "image/BitmapCodecs.h"
#include "image/ItemFiles.h"
#include "support/FileSourceC.h"
#include "support/InputStream.h"
#include "support/RuntimeException.h"
#include "ui/MessageBox.h"

using namespace vexcode;

namespace {

const char* const kExtensions[] = {"jpg", "jpeg", nullptr};

const PluginClass::ClassInfo kInfo = {
    .create = &PluginClass::create_instance<ZoomImagesC>,
    .kind = PluginClass::kKindImporter,
    .ident = {0x5DC0E112, 0xF3694CAE},
    .family = {0, 0x2000000},
    .name = "Image-zoom",
    .description = "Importer for image-zoom effect v0.2 (Aug  7 2003)",
    .author = "The Velkaram developers",
    .copyright_line = "Copyright (c) 2003-2024 the Velkaram developers",
    .web_address = "https://velkaram.example.org/",
    .help_page = "res://ombzoom_import_help.html",
    .extensions = kExtensions,
    .needed_drivers = nullptr,
    .needed_driver_count = 0,
};

constexpr uint32_t kNameChunk = 0x1000;
constexpr uint32_t kSizeChunk = 0x2000;
constexpr uint32_t kCacheChunk = 0x3000;

// The errors name the unit and line they have always named, which users quote.
constexpr const char* kUnit = "OmbZoomPlugin";

[[noreturn]] void fail(int line, const char* format, const char* name) {
    throw RuntimeException(SourceLoc{kUnit, line}, format, name);
}

void show_error(const RuntimeException& e) {
    char text[1024];
    std::snprintf(text, sizeof text, "Exception thrown in source module:\n%s line %d\n\n%s", e.source_file(), e.line(),
                  e.message());
    ui::message_box("OmbZoom Error", text, ui::Icon::kError);
}

}  // namespace

PluginClass::ClassDescC& ZoomImagesC::descriptor() {
    static PluginClass::StaticClassDescC desc(kInfo);
    return desc;
}

std::string ZoomImagesC::Numbering::pattern() const {
    return prefix + "%0" + std::to_string(width) + "d" + suffix;
}

std::string ZoomImagesC::Numbering::name_of(int64_t number) const {
    // Built directly rather than through the pattern: a '%' in the name is just a
    // character of the name.
    char digits[32];
    std::snprintf(digits, sizeof digits, "%0*" PRId64, width, number);
    return prefix + digits + suffix;
}

ZoomImagesC::Numbering ZoomImagesC::numbering_of(const char* name) {
    const std::string text = name ? name : "";
    const size_t last = text.find_last_of("0123456789");
    if (last == std::string::npos) fail(397, "Can't figure out file-numbering scheme in \"%s\"", text.c_str());
    size_t first = last;
    while (first > 0 && text[first - 1] >= '0' && text[first - 1] <= '9') --first;
    Numbering n;
    n.prefix = text.substr(0, first);
    n.suffix = text.substr(last + 1);
    n.width = int(last - first + 1);
    // A run too long for any count is no numbering either.
    if (n.width > 18) fail(397, "Can't figure out file-numbering scheme in \"%s\"", text.c_str());
    for (size_t i = first; i <= last; ++i) n.start = n.start * 10 + (text[i] - '0');
    return n;
}

int32_t ZoomImagesC::build_file_list(const char* name, FileSourceC& source, std::vector<std::string>& files) {
    const Numbering numbering = numbering_of(name);
    std::vector<std::string> list;
    int32_t largest = 0;
    for (int64_t number = numbering.start;; ++number) {
        const std::string file = numbering.name_of(number);
        const int32_t size = source.file_size(file.c_str());
        if (size < 0) {
            if (list.empty()) fail(430, "Unable to open \"%s\"!", file.c_str());
            break;
        }
        std::unique_ptr<InputStream> in(source.open_input(file.c_str()));
        if (!in) fail(438, "Unable to open \"%s\"!", file.c_str());
        list.push_back(file);
        largest = std::max(largest, size);
    }
    files.swap(list);
    return largest;
}

ZoomImagesC::~ZoomImagesC() {
    if (is_restore_copy()) return;
    delete source_;
}

BaseObjC* ZoomImagesC::create() { return new ZoomImagesC(); }
EditableObjC* ZoomImagesC::create_restore_copy(EditableObjC* master) { return new ZoomImagesC(master); }

void ZoomImagesC::restore(EditableObjC* source) {
    auto* other = static_cast<ZoomImagesC*>(source);
    if (other && other != this) {
        source_ = other->source_;
        files_ = other->files_;
        largest_ = other->largest_;
        width_ = other->width_;
        height_ = other->height_;
        name_ = other->name_;
    }
    ImportedItemC::restore(source);
}

int ZoomImagesC::save(ChunkWriterC* writer) {
    int result = writer->start_chunk(kNameChunk, 1);
    if (result == 0) result = write_name(writer, name_.text());
    if (result == 0) result = writer->finish_chunk();
    if (result == 0) result = writer->start_chunk(kSizeChunk, 1);
    const int32_t sizes[3] = {largest_, width_, height_};
    if (result == 0) result = writer->write(sizes, sizeof sizes);
    if (result == 0) result = writer->finish_chunk();
    if (source_) {
        if (result == 0) result = writer->start_chunk(kCacheChunk, 1);
        if (result == 0) result = source_->save_cache(writer);
        if (result == 0) result = writer->finish_chunk();
    }
    return result;
}

int ZoomImagesC::load(ChunkReaderC* reader) {
    delete source_;
    source_ = nullptr;
    files_.clear();
    try {
        const int result = load_chunk_loop(reader, [&](uint32_t ident, uint32_t version) -> int {
            if (version != 1) return kChunkOk;
            if (ident == kNameChunk) {
                char name[256];
                const int read = reader->read_text(name, sizeof name);
                if (read == kChunkOk) name_ = name;
                return read;
            }
            if (ident == kSizeChunk) {
                int32_t sizes[3];
                const int read = reader->read(sizes, sizeof sizes);
                if (read != kChunkOk) return read;
                largest_ = sizes[0];
                width_ = sizes[1];
                height_ = sizes[2];
                return kChunkOk;
            }
            if (ident == kCacheChunk) {
                auto* source = new FileSourceC();
                source->set_mode(FileSourceC::kCacheOnly);
                delete source_;
                source_ = source;
                return source->load_cache(reader);
            }
            return kChunkOk;
        });
        if (result != kChunkOk) return result;
        if (source_) {
            largest_ = build_file_list(name_.text(), *source_, files_);
            // The picture size decides the decoder's buffers and the textures: one no
            // picture can have is a damaged document, not a request for gigabytes.
            if (width_ <= 0 || height_ <= 0 || !Bitmap::within_limit(width_, height_, 4))
                throw RuntimeException(SourceLoc{kUnit, 0}, "Damaged picture size %d x %d in \"%s\"!", width_,
                                       height_, name_.text());
        }
    } catch (const RuntimeException& e) {
        show_error(e);
        return kChunkReadFailed;
    }
    return kChunkOk;
}

void ZoomImagesC::import_sequence(const char* name, const char* folder) {
    auto source = std::make_unique<FileSourceC>();
    source->set_base_folder(folder ? folder : "");
    source->set_mode(FileSourceC::kDiskCached);
    std::vector<std::string> files;
    const int32_t largest = build_file_list(name, *source, files);

    std::unique_ptr<InputStream> in(source->open_input(files[0].c_str()));
    if (!in) fail(482, "Unable to open \"%s\"!", files[0].c_str());
    Bitmap picture;
    BitmapCodecJpg codec;
    if (!codec.read(picture, *in)) fail(486, "Unable to decompress \"%s\"!", files[0].c_str());

    delete source_;
    source_ = source.release();
    files_.swap(files);
    largest_ = largest;
    width_ = picture.width();
    height_ = picture.height();
    name_ = name;
}

bool ZoomImagesC::load_file(const char* path, DemoInterfaceC* demo) {
    if (!path) return false;
    ImportPath where;
    resolveImportPath(path, demo, where);
    try {
        import_sequence(where.name, where.folder);
    } catch (const RuntimeException& e) {
        // Nothing above the importer catches: the user learns of it here.
        show_error(e);
        return false;
    }
    return true;
}

const char* ZoomImagesC::get_info() {
    std::snprintf(info_, sizeof info_, "%d images (%d x %d)", int(files_.size()), files_.empty() ? 0 : width_,
                  files_.empty() ? 0 : height_);
    return info_;
}

ClassIdentC ZoomImagesC::default_effect() { return ZoomEffectC::class_id(); }
