/*
 * Keys hold a time and flags, and every constructor funnels into the protected three-argument one.
 * copy and restore move only time and flags, never the kind, so a key keeps its class after either
 * call. restore then always hands on to EditableObjC::restore. save writes record version 2 as a
 * byte followed by the time and one flag byte. load also accepts version 1, and for any other
 * version it marks the record as not understood instead of failing.
 */
#include "model/AnimKeyC.h"

#include "demosystem/ChunkReaderC.h"
#include "model/ChunkFields.h"

AnimKeyC::AnimKeyC() : AnimKeyC(Kind::kTime, 0, nullptr) {}

AnimKeyC::AnimKeyC(EditableObjC* master) : AnimKeyC(Kind::kTime, 0, master) {}

AnimKeyC::AnimKeyC(Kind kind, uint32_t flags, EditableObjC* master)
    : EditableObjC(master), flags_(flags), kind_(kind) {}

BaseObjC* AnimKeyC::create() { return new AnimKeyC(); }

EditableObjC* AnimKeyC::create_restore_copy(EditableObjC* master) { return new AnimKeyC(master); }

void AnimKeyC::copy(EditableObjC* source) {
    auto* s = static_cast<AnimKeyC*>(source);
    // A null or self source leaves the key untouched.
    if (!s || s == this) return;
    time_ = s->time_;
    flags_ = s->flags_;
}

void AnimKeyC::restore(EditableObjC* source) {
    auto* s = static_cast<AnimKeyC*>(source);
    if (s && s != this) {
        time_ = s->time_;
        flags_ = s->flags_;
    }
    EditableObjC::restore(source);
}

FamilyIdentC AnimKeyC::get_base_type() { return FamilyIdentC(1, 7); }

int AnimKeyC::save(ChunkWriterC* writer) {
    if (int r = write_uint8(writer, 2)) return r;
    if (int r = write_int32(writer, time_)) return r;
    return write_uint8(writer, saved_flags());
}

int AnimKeyC::load(ChunkReaderC* reader) {
    uint8_t version = 0;
    if (int r = read_uint8(reader, version)) return r;
    if (version == 1) {
        // The first form carried values that nothing uses any more.
        uint8_t count = 0;
        // A count byte and then that many int32 values. For example, count 3 skips 12 bytes and
        // leaves the reader at the time and flags shared with version 2.
        if (int r = read_uint8(reader, count)) return r;
        for (int i = 0; i < count; ++i) {
            int32_t dropped;
            if (int r = read_int32(reader, dropped)) return r;
        }
    } else if (version != 2) {
        // For an unknown version this answers success without reading the rest of the record, and
        // time and flags keep their previous values.
        record_understood_ = false;
        return kChunkOk;
    }
    uint8_t flags = 0;
    if (int r = read_int32(reader, time_)) return r;
    if (int r = read_uint8(reader, flags)) return r;
    // Only one flag byte is stored, so bits above 0xFF, and kSelected (dropped by saved_flags),
    // come back cleared.
    flags_ = flags;
    record_understood_ = true;
    return kChunkOk;
}

int32_t AnimKeyC::get_time() { return time_; }
void AnimKeyC::set_time(int32_t time) { time_ = time; }
void AnimKeyC::set_flags(uint32_t flags) { flags_ = flags; }
void AnimKeyC::add_flags(uint32_t flags) { flags_ |= flags; }
void AnimKeyC::remove_flags(uint32_t flags) { flags_ &= ~flags; }
void AnimKeyC::toggle_flags(uint32_t flags) { flags_ ^= flags; }
uint32_t AnimKeyC::get_flags() { return flags_; }
