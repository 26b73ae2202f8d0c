/*
 * Keeps a span's keys as a vector of AnimKeyC pointers, sorted by their relative time, and
 * converts absolute parent times to relative key times by subtracting the offset. Keys enter
 * through load, add_key or copy, which clones them. Load, add_key and set_key_time each restore
 * the sort order, and active_at depends on that order to pair keys into intervals. A restore copy
 * shares key pointers with another span, so only an ordinary span releases its keys.
 */
#include "model/TimeSpanC.h"

#include <algorithm>

#include "demosystem/ChunkLoop.h"
#include "demosystem/UndoLogC.h"
#include "model/AnimKeyC.h"
#include "model/ChunkFields.h"

TimeSpanC::TimeSpanC() = default;

TimeSpanC::TimeSpanC(EditableObjC* master) : EditableObjC(master) {}

// A restore copy's vector may hold the same key objects as another span, because restore assigns
// pointers without cloning; releasing them here would free keys still in use.
TimeSpanC::~TimeSpanC() {
    if (!is_restore_copy()) release_keys();
}

void TimeSpanC::release_keys() {
    for (AnimKeyC* key : keys_) key->release();
    keys_.clear();
}

BaseObjC* TimeSpanC::create() { return new TimeSpanC(); }
EditableObjC* TimeSpanC::create_restore_copy(EditableObjC* master) { return new TimeSpanC(master); }

void TimeSpanC::copy(EditableObjC* source) {
    auto* s = static_cast<TimeSpanC*>(source);
    if (!s || s == this) return;
    offset_ = s->offset_;
    // A restore copy drops its pointers without releasing them. An ordinary span releases the keys
    // it owns before cloning the source's, so each clone belongs to this span alone.
    if (is_restore_copy())
        keys_.clear();
    else
        release_keys();
    for (AnimKeyC* key : s->keys_) keys_.push_back(static_cast<AnimKeyC*>(key->clone()));
}

void TimeSpanC::restore(EditableObjC* source) {
    auto* s = static_cast<TimeSpanC*>(source);
    if (s && s != this) {
        offset_ = s->offset_;
        // This copies pointers only: afterwards both spans list the same key objects.
        keys_ = s->keys_;
    }
    EditableObjC::restore(source);
}

FamilyIdentC TimeSpanC::get_base_type() { return FamilyIdentC(1, 11); }

int TimeSpanC::save(ChunkWriterC* writer) {
    // Chunk 0x1000 holds the offset alone. Each key then follows in its own 0x2000 chunk, in the
    // vector's sorted order.
    if (int r = writer->start_chunk(0x1000, 2)) return r;
    if (int r = write_int32(writer, offset_)) return r;
    if (int r = writer->finish_chunk()) return r;
    for (AnimKeyC* key : keys_) {
        if (int r = writer->start_chunk(0x2000, 2)) return r;
        if (int r = key->save(writer)) return r;
        if (int r = writer->finish_chunk()) return r;
    }
    return kChunkOk;
}

int TimeSpanC::load(ChunkReaderC* reader) {
    int result = load_chunk_loop(reader, [&](uint32_t ident, uint32_t version) -> int {
        if (ident == 0x1000) {
            // An offset chunk of another version is skipped and the current offset stays.
            if (version != 1 && version != 2) return kChunkOk;
            int32_t offset = 0;
            if (int r = read_int32(reader, offset)) return r;
            offset_ = offset;
            if (version == 1) {
                int32_t dropped;  // the first form stored a second word that nothing uses
                return read_int32(reader, dropped);
            }
            return kChunkOk;
        }
        if (ident == 0x2000 && (version == 1 || version == 2)) {
            auto* key = new AnimKeyC();
            // The key's read result goes back to the chunk loop whether the key was kept or
            // released.
            int r = key->load(reader);
            // An unknown record would become a key at time 0 and shift every interval.
            if (key->record_understood())
                keys_.push_back(key);
            else
                key->release();
            return r;
        }
        return kChunkOk;
    });
    // A file may list keys in any order, and the on/off pairing depends on it, so the keys are
    // sorted once after a successful load.
    if (result == kChunkOk) sort_keys();
    return result;
}

int32_t TimeSpanC::get_offset() { return offset_; }
void TimeSpanC::set_offset(int32_t offset) { offset_ = offset; }
int TimeSpanC::key_count() { return int(keys_.size()); }

AnimKeyC* TimeSpanC::key_at(int index) {
    return index >= 0 && index < int(keys_.size()) ? keys_[size_t(index)] : nullptr;
}

void TimeSpanC::remove_key(int index) {
    if (index < 0 || index >= int(keys_.size())) return;
    AnimKeyC* key = keys_[size_t(index)];
    keys_.erase(keys_.begin() + index);
    if (UndoLogC* log = get_undo_log())
        log->record(key, UndoLogC::kRemoved);
    else
        key->release();
}

int32_t TimeSpanC::key_time(int index) {
    AnimKeyC* key = key_at(index);
    // The sum is taken in int64 so it cannot overflow before saturation. For example, offset 1000
    // and key time 24 give 1024.
    return key ? saturate_to_int32(int64_t(key->time()) + offset_) : 0;
}

void TimeSpanC::set_key_time(int index, int32_t time) {
    AnimKeyC* key = key_at(index);
    if (!key) return;
    // The re-sort can move this key to another index, so a caller must look it up again, for
    // example with find_key.
    key->set_time(saturate_to_int32(int64_t(time) - offset_));
    sort_keys();
}

int TimeSpanC::find_key(int32_t time) {
    // In int64, an absolute time whose relative value lies outside int32 matches no key instead of
    // wrapping onto one.
    int64_t relative = int64_t(time) - offset_;
    for (size_t i = 0; i < keys_.size(); ++i)
        if (keys_[i]->time() == relative) return int(i);
    return -1;
}

AnimKeyC* TimeSpanC::add_key(int32_t time) {
    auto* key = new AnimKeyC();
    key->set_time(saturate_to_int32(int64_t(time) - offset_));
    // A key at or after the last one is already in its place (the sort is stable):
    // adding keys in time order then costs no sort each.
    const bool in_order = keys_.empty() || keys_.back()->time() <= key->time();
    keys_.push_back(key);
    if (!in_order) sort_keys();
    // The key stays in keys_ either way; the log only records the addition.
    if (UndoLogC* log = get_undo_log()) log->record(key, UndoLogC::kAdded);
    return key;
}

void TimeSpanC::sort_keys() {
    // The stable sort keeps keys of equal time in insertion order. This is what makes find_key
    // return the earliest of them and lets add_key skip sorting.
    std::stable_sort(keys_.begin(), keys_.end(), [](const AnimKeyC* a, const AnimKeyC* b) { return a->time() < b->time(); });
}

bool TimeSpanC::is_active(int32_t time) { return active_at(time); }

bool TimeSpanC::active_at(int64_t time) const {
    const int64_t r = time - offset_;
    // Take keys at 0, 100 and 200 with offset 50. Time 120 gives r = 70, which is active. Time 150
    // gives r = 100, which is not, because each end is exclusive. The key at 200 is unpaired.
    // Writing i + 1 < size avoids size_t underflow on an empty vector.
    for (size_t i = 0; i + 1 < keys_.size(); i += 2)
        if (keys_[i]->time() <= r && r < keys_[i + 1]->time()) return true;
    return false;
}
