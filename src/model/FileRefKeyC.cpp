/*
 * Implements the file key: a time, flags, a handle and the clock the key starts. Copy and restore
 * take these values from another file key, and save and load use one fixed-layout record tagged
 * with version 2.
 */
#include "model/FileRefKeyC.h"

#include "demosystem/ChunkReaderC.h"
#include "demosystem/ChunkWriterC.h"
#include "model/ChunkFields.h"

FileRefKeyC::FileRefKeyC() : AnimKeyC(Kind::kFile, kFileKey, nullptr) {}

FileRefKeyC::FileRefKeyC(EditableObjC* master) : AnimKeyC(Kind::kFile, kFileKey, master) {}

BaseObjC* FileRefKeyC::create() { return new FileRefKeyC(); }

EditableObjC* FileRefKeyC::create_restore_copy(EditableObjC* master) { return new FileRefKeyC(master); }

void FileRefKeyC::take_values(const FileRefKeyC& s) {
    time_ = s.time_;
    flags_ = s.flags_;
    time_offset_ = s.time_offset_;
    time_scale_ = s.time_scale_;
    file_ = s.file_;
}

void FileRefKeyC::copy(EditableObjC* source) {
    auto* s = static_cast<AnimKeyC*>(source);
    if (!s || s == this) return;
    // A source of another kind is handed to the base copy.
    if (s->kind() != Kind::kFile) return AnimKeyC::copy(source);
    take_values(*static_cast<FileRefKeyC*>(s));
}

void FileRefKeyC::restore(EditableObjC* source) {
    auto* s = static_cast<AnimKeyC*>(source);
    // The EditableObjC restore runs afterwards in every case.
    if (s && s != this && s->kind() == Kind::kFile) take_values(*static_cast<FileRefKeyC*>(s));
    EditableObjC::restore(source);
}

int FileRefKeyC::save(ChunkWriterC* writer) {
    // The record is the version byte 2, the only version load reads, then time, flags, offset,
    // scale and handle number in that order.
    if (int r = write_uint8(writer, 2)) return r;
    if (int r = write_int32(writer, time_)) return r;
    if (int r = write_uint8(writer, saved_flags())) return r;
    if (int r = write_int32(writer, time_offset_)) return r;
    if (int r = write_float32(writer, time_scale_)) return r;
    return write_int32(writer, writer->file_number(file_));
}

int FileRefKeyC::load(ChunkReaderC* reader) {
    uint8_t version = 0;
    if (int r = read_uint8(reader, version)) return r;
    // Any other version reads nothing further, leaves every field as it was, and clears
    // record_understood_.
    if (version != 2) {
        record_understood_ = false;
        return kChunkOk;
    }
    uint8_t flags = 0;
    int32_t number = -1;
    if (int r = read_int32(reader, time_)) return r;
    if (int r = read_uint8(reader, flags)) return r;
    // The loaded byte replaces flags_ whole.
    flags_ = flags;
    if (int r = read_int32(reader, time_offset_)) return r;
    if (int r = read_float32(reader, time_scale_)) return r;
    if (int r = read_int32(reader, number)) return r;
    // Cleared first, so -1 leaves no handle; any other number is resolved later through the
    // reader's fixup.
    file_ = nullptr;
    if (number != -1) reader->add_ref_fixup(&file_, number);
    record_understood_ = true;
    return kChunkOk;
}

void FileRefKeyC::set_file(FileRefC* handle) { file_ = handle; }
FileRefC* FileRefKeyC::get_file() { return file_; }
void FileRefKeyC::set_time_scale(float scale) { time_scale_ = scale; }
float FileRefKeyC::get_time_scale() { return time_scale_; }
void FileRefKeyC::set_time_offset(int32_t offset) { time_offset_ = offset; }
int32_t FileRefKeyC::get_time_offset() { return time_offset_; }
