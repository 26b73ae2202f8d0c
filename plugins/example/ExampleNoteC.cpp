/*
 * Registers the Note class and gives it copying, restoring and chunk storage. The class descriptor
 * is built once from static class info, and the factory and restore copies each get their own
 * constructor. The text and colour are stored in one versioned chunk. copy and restore both go
 * through take_values, so they pass the same two fields, and restore then hands on to the base
 * class.
 */
#include "ExampleNoteC.h"

#include "demosystem/ChunkLoop.h"

namespace {

const PluginClass::ClassInfo kInfo = {
    .create = &PluginClass::create_instance<ExampleNoteC>,
    .kind = 0,
    .ident = {ExampleNoteC::kIdent[0], ExampleNoteC::kIdent[1]},
    .family = {0, 0},
    .name = "Note",
    .description = "A text note pinned to the document",
    .author = "Velkaram developers",
    .copyright_line = "Copyright (c) Velkaram developers",
    .web_address = "https://velkaram.invalid/",
    .help_page = "",
    .extensions = nullptr,
    .needed_drivers = nullptr,
    .needed_driver_count = 0,
};

constexpr uint32_t kNoteChunk = 0x1000;

}  // namespace

PluginClass::ClassDescC& ExampleNoteC::descriptor() {
    static PluginClass::StaticClassDescC desc(kInfo);
    return desc;
}

BaseObjC* ExampleNoteC::create() { return new ExampleNoteC(); }

EditableObjC* ExampleNoteC::create_restore_copy(EditableObjC* master) { return new ExampleNoteC(master); }

void ExampleNoteC::take_values(ExampleNoteC* source) {
    text_ = source->text_;
    colour_ = source->colour_;
}

// The unchecked cast requires source to be an ExampleNoteC; a null source or the object itself
// leaves the values as they are.
void ExampleNoteC::copy(EditableObjC* source) {
    if (source && source != this) take_values(static_cast<ExampleNoteC*>(source));
}

void ExampleNoteC::restore(EditableObjC* source) {
    if (source && source != this) take_values(static_cast<ExampleNoteC*>(source));
    EditableObjC::restore(source);
}

// Each step runs only while the one before returned 0, so the first non-zero result is what save
// returns.
int ExampleNoteC::save(ChunkWriterC* writer) {
    int result = writer->start_chunk(kNoteChunk, 1);
    if (result == 0) result = write_name(writer, text_.c_str());
    if (result == 0) result = writer->write(&colour_, sizeof colour_);
    if (result == 0) result = writer->finish_chunk();
    return result;
}

int ExampleNoteC::load(ChunkReaderC* reader) {
    return load_chunk_loop(reader, [&](uint32_t ident, uint32_t version) -> int {
        // Any other identifier or version returns 0 without reading anything from the chunk.
        if (ident != kNoteChunk || version != 1) return 0;
        char text[256];
        uint32_t colour = 0;
        int result = reader->read_text(text, sizeof text);
        if (result == 0) result = reader->read(&colour, sizeof colour);
        // Both fields are assigned only after both reads succeed, so a failed read leaves the note
        // unchanged.
        if (result == 0) {
            text_ = text;
            colour_ = colour;
        }
        return result;
    });
}
