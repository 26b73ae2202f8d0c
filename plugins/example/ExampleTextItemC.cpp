/*
 * Implements the text-file importer. This covers its class descriptor with the extensions it
 * claims, reading a file's bytes from disk, and storing the name and bytes in two versioned
 * chunks, so the document carries the text without the file. copy and restore share take_values,
 * which moves the name and text but not the cached info string. get_info rebuilds its text into a
 * member on each call, so the pointer it returns stays valid until the next call.
 */
#include "ExampleTextItemC.h"

#include <algorithm>
#include <cstdio>

#include "demosystem/ChunkLoop.h"
#include "demosystem/DemoInterfaceC.h"

namespace {

// The null entry ends the list.
const char* const kExtensions[] = {"txt", "text", nullptr};

const PluginClass::ClassInfo kInfo = {
    .create = &PluginClass::create_instance<ExampleTextItemC>,
    .kind = PluginClass::kKindImporter,
    .ident = {ExampleTextItemC::kIdent[0], ExampleTextItemC::kIdent[1]},
    .family = {0, 0x2000000},
    .name = "Text file",
    .description = "Importer for text files",
    .author = "Velkaram developers",
    .copyright_line = "Copyright (c) Velkaram developers",
    .web_address = "https://velkaram.invalid/",
    .help_page = "res://text_import_help.html",
    .extensions = kExtensions,
    .needed_drivers = nullptr,
    .needed_driver_count = 0,
};

// Chunks of the item: its file name and the file's bytes.
constexpr uint32_t kNameChunk = 0x1000;
constexpr uint32_t kBytesChunk = 0x2000;

}  // namespace

PluginClass::ClassDescC& ExampleTextItemC::descriptor() {
    static PluginClass::StaticClassDescC desc(kInfo);
    return desc;
}

BaseObjC* ExampleTextItemC::create() { return new ExampleTextItemC(); }

EditableObjC* ExampleTextItemC::create_restore_copy(EditableObjC* master) { return new ExampleTextItemC(master); }

void ExampleTextItemC::take_values(ExampleTextItemC* source) {
    name_ = source->name_;
    text_ = source->text_;
}

void ExampleTextItemC::copy(EditableObjC* source) {
    if (source && source != this) take_values(static_cast<ExampleTextItemC*>(source));
}

void ExampleTextItemC::restore(EditableObjC* source) {
    if (source && source != this) take_values(static_cast<ExampleTextItemC*>(source));
    ImportedItemC::restore(source);
}

int ExampleTextItemC::save(ChunkWriterC* writer) {
    int result = writer->start_chunk(kNameChunk, 1);
    if (result == 0) result = write_name(writer, name_.c_str());
    if (result == 0) result = writer->finish_chunk();
    if (result == 0) result = writer->start_chunk(kBytesChunk, 1);
    // A 32-bit length comes before the bytes so load can size its buffer; an empty text writes
    // only the length.
    const uint32_t size = uint32_t(text_.size());
    if (result == 0) result = writer->write(&size, sizeof size);
    if (result == 0 && size) result = writer->write(text_.data(), size);
    if (result == 0) result = writer->finish_chunk();
    return result;
}

int ExampleTextItemC::load(ChunkReaderC* reader) {
    return load_chunk_loop(reader, [&](uint32_t ident, uint32_t version) -> int {
        // Unknown versions and identifiers return 0 without reading, and each chunk is matched on
        // its own, so the two may come in either order.
        if (version != 1) return 0;
        if (ident == kNameChunk) {
            char name[256];
            int result = reader->read_text(name, sizeof name);
            if (result == 0) name_ = name;
            return result;
        }
        if (ident == kBytesChunk) {
            uint32_t size = 0;
            int result = reader->read(&size, sizeof size);
            if (result != 0) return result;
            // A size beyond the chunk is damage, not a reason to allocate it.
            const uint32_t payload = reader->chunk_payload_size();
            // With a 10-byte payload the length field takes 4, leaving room for a size of at most
            // 6. The first test keeps payload minus 4 from wrapping around when the payload is
            // under 4 bytes.
            if (payload < sizeof size || size > payload - sizeof size) return kChunkReadFailed;
            std::string bytes(size, '\0');
            if (size) result = reader->read(bytes.data(), size);
            // The text changes only when the whole body was read.
            if (result == 0) text_ = std::move(bytes);
            return result;
        }
        return 0;
    });
}

const char* ExampleTextItemC::get_name() { return name_.c_str(); }

// A null name becomes an empty one, so get_name always has a string to return.
void ExampleTextItemC::set_name(const char* name) { name_ = name ? name : ""; }

bool ExampleTextItemC::load_file(const char* file_name, DemoInterfaceC* iface) {
    if (!file_name) return false;
    // The name is kept as the caller gave it; only the opened path is made absolute.
    const std::string name = file_name;
    // The interface's result buffer is shared: copy it before anything else asks.
    const std::string path = iface ? iface->make_absolute(file_name) : name;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return false;
    std::string bytes;
    char block[4096];
    size_t got;
    while ((got = std::fread(block, 1, sizeof block, file)) > 0) bytes.append(block, got);
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    // On failure the item keeps its previous name and text.
    if (failed) return false;
    name_ = name;
    text_ = std::move(bytes);
    return true;
}

FamilyIdentC ExampleTextItemC::get_family() { return FamilyIdentC(0, 0x2000000); }

ClassIdentC ExampleTextItemC::get_class_ident() { return ClassIdentC(kIdent[0], kIdent[1]); }

const char* ExampleTextItemC::get_class_name() { return "Text file"; }

const char* ExampleTextItemC::get_info() {
    const long lines = std::count(text_.begin(), text_.end(), '\n');
    char buffer[64];
    // For "a\nb\n" this gives "4 bytes, 2 lines". Only newline characters are counted, so a last
    // line without one adds nothing.
    std::snprintf(buffer, sizeof buffer, "%d bytes, %ld lines", int(text_.size()), lines);
    info_ = buffer;
    return info_.c_str();
}
