/*
 * Implements a parameter that points at an imported file through a handle and runs the file on a
 * local clock. The handle and clock come from the stored static fields or, when animated, from the
 * controller's file keys. Setters pass through accepts, write either the static fields or the key
 * found or added at the given time, and always end by notifying the owner. Getters for offset and
 * scale scan the controller for the last key not after the time, while get_file_and_time hands
 * evaluation to the controller whenever reads_controller holds. Save writes the common chunk, then
 * the controller chunk when it has keys, then the handle and clock chunks only when a handle is
 * set. Load reads these chunks back and leaves the handle to a reference fixup on the reader.
 */
#include "model/FileParamC.h"

#include "demosystem/ChunkLoop.h"
#include "demosystem/FileRefC.h"
#include "demosystem/ImportedItemC.h"
#include "model/AnimCurveC.h"
#include "model/ChunkFields.h"
#include "model/FileRefKeyC.h"

// The default form sets kFileParam itself; the master form below does not set it here.
FileParamC::FileParamC() : ParameterC(nullptr, "", 0, 0, false, AnimCurveC::kFile) { flags_ |= kFileParam; }

FileParamC::FileParamC(EditableObjC* master) : ParameterC(master) {}

FileParamC::FileParamC(ParamGroupBaseC* owner, const char* name, const FamilyIdentC& family_filter,
                       const ClassIdentC& class_filter, int32_t ident, uint32_t style, bool animatable)
    : ParameterC(owner, name, ident, style, animatable, AnimCurveC::kFile),
      family_filter_(family_filter),
      class_filter_(class_filter) {
    flags_ |= kFileParam;
}

BaseObjC* FileParamC::create() { return new FileParamC(); }
EditableObjC* FileParamC::create_restore_copy(EditableObjC* master) { return new FileParamC(master); }

void FileParamC::take_values(const FileParamC& s) {
    file_ = s.file_;
    family_filter_ = s.family_filter_;
    class_filter_ = s.class_filter_;
    time_offset_ = s.time_offset_;
    time_scale_ = s.time_scale_;
}

void FileParamC::copy(EditableObjC* source) {
    auto* s = static_cast<FileParamC*>(source);
    // A null source or this object leaves everything unchanged; the static_cast requires the
    // source to be a FileParamC.
    if (!s || s == this) return;
    copy_common(*s);
    take_values(*s);
}

void FileParamC::restore(EditableObjC* source) {
    auto* s = static_cast<FileParamC*>(source);
    if (s && s != this) {
        restore_common(*s);
        take_values(*s);
    }
    // The base restore runs in every case, after the file-specific values are taken.
    ParameterC::restore(source);
}

int FileParamC::save(ChunkWriterC* writer) {
    // The false flag matches the one load passes to load_common for chunk 0x1000.
    if (int r = save_common(writer, false)) return r;
    AnimCurveC* controller = get_controller();
    // A controller without keys writes no chunk, so a reload leaves that controller as it is.
    if (controller && controller->key_count() > 0) {
        if (int r = writer->start_chunk(0x8002, 2)) return r;
        if (int r = controller->save(writer)) return r;
        if (int r = writer->finish_chunk()) return r;
    }
    // Offset and scale are saved only alongside a handle, so without one both chunks are skipped.
    if (!file_) return kChunkOk;
    if (int r = writer->start_chunk(0x8000, 2)) return r;
    // The handle is written as its number in the writer's file list, followed by the four filter
    // words: family first and second, then class first and second.
    if (int r = write_int32(writer, writer->file_number(file_))) return r;
    for (uint32_t w : {family_filter_.first, family_filter_.second, class_filter_.first, class_filter_.second})
        if (int r = write_uint32(writer, w)) return r;
    if (int r = writer->finish_chunk()) return r;
    if (int r = writer->start_chunk(0x8001, 2)) return r;
    if (int r = write_int32(writer, time_offset_)) return r;
    if (int r = write_float32(writer, time_scale_)) return r;
    return writer->finish_chunk();
}

int FileParamC::load(ChunkReaderC* reader) {
    return load_chunk_loop(reader, [&](uint32_t ident, uint32_t version) -> int {
        // Chunks newer than version 2 are skipped, as are unknown idents.
        if (version > 2) return kChunkOk;
        switch (ident) {
        case 0x1000: return load_common(reader, false);
        case 0x8002: return get_controller() ? get_controller()->load(reader) : kChunkOk;
        case 0x8000: {
            // The first form stored only the second word of the family filter.
            if (version != 1 && version != 2) return kChunkOk;
            int32_t number = -1;
            uint32_t w[4] = {};
            if (int r = read_int32(reader, number)) return r;
            // Version 1 starts at index 1, so w[0], the family filter's first word, stays zero,
            // and three words fill w[1] to w[3].
            for (int i = version == 2 ? 0 : 1; i < 4; ++i)
                if (int r = read_uint32(reader, w[i])) return r;
            family_filter_ = FamilyIdentC(w[0], w[1]);
            class_filter_ = ClassIdentC(w[2], w[3]);
            // The pointer is cleared first, so -1 leaves no handle; any other number is registered
            // as a fixup that writes into file_ later.
            file_ = nullptr;
            if (number != -1) reader->add_ref_fixup(&file_, number);
            return kChunkOk;
        }
        case 0x8001: {
            // Locals keep the fields unchanged if a read fails partway.
            int32_t offset = 0;
            float scale = 1.0f;
            if (int r = read_int32(reader, offset)) return r;
            if (int r = read_float32(reader, scale)) return r;
            time_offset_ = offset;
            time_scale_ = scale;
            return kChunkOk;
        }
        default: return kChunkOk;
        }
    });
}

int32_t FileParamC::get_type() { return kTypeFile; }
void FileParamC::set_increment(float) {}
float FileParamC::get_increment() { return 1.0f; }

bool FileParamC::get_range(float& minimum, float& maximum) {
    // Both bounds are zeroed, and false reports that no clamping applies.
    minimum = maximum = 0.0f;
    return false;
}

bool FileParamC::accepts(FileRefC* handle) const {
    // A null handle passes, so set_file can always clear the parameter. A non-null filter requires
    // an item that matches it; null filters accept any handle, even one with no item.
    if (!handle) return true;
    ImportedItemC* item = handle->get_item();
    if (!class_filter_.is_null() && (!item || item->get_class_ident() != class_filter_)) return false;
    if (!family_filter_.is_null() && (!item || item->get_family() != family_filter_)) return false;
    return true;
}

FileRefKeyC* FileParamC::file_key_to_set(int32_t time) {
    AnimKeyC* key = key_to_set(time);
    // key_to_set finds or adds the key at that time. A key of another kind yields null, and the
    // setters then change nothing but still notify.
    return key && key->kind() == AnimKeyC::Kind::kFile ? static_cast<FileRefKeyC*>(key) : nullptr;
}

FileRefKeyC* FileParamC::key_at_or_before(int32_t time) {
    AnimCurveC* controller = get_controller();
    if (!is_animated() || !controller) return nullptr;
    AnimKeyC* active = nullptr;
    // With keys at 0, 100 and 200 and time 150, active ends as the key at 100. Before 0 it stays
    // null, and callers fall back to the static fields.
    for (int i = 0, n = controller->key_count(); i < n; ++i) {
        AnimKeyC* key = controller->key_at(i);
        if (key->time() <= time) active = key;
    }
    return active && active->kind() == AnimKeyC::Kind::kFile ? static_cast<FileRefKeyC*>(active) : nullptr;
}

int32_t FileParamC::set_file(int32_t time, FileRefC* handle) {
    // A rejected handle becomes null rather than leaving the previous handle in place.
    if (!accepts(handle)) handle = nullptr;
    if (is_animated()) {
        if (FileRefKeyC* key = file_key_to_set(time)) key->set_file(handle);
    } else {
        file_ = handle;
    }
    return notify_owner();
}

void FileParamC::get_file_and_time(int32_t time, FileRefC*& handle, int32_t& local_time) {
    // The choice rests on reads_controller, not is_animated; the controller then supplies both
    // handle and local time.
    if (reads_controller()) {
        get_controller()->evaluate_file(time, &handle, &local_time);
        return;
    }
    handle = file_;
    // The sum is taken in 64 bits before scaling, so time + offset cannot overflow int32; e.g.
    // time 1000, offset -200 and scale 0.5 give local time 400.
    local_time = truncate_to_int32(float(int64_t(time) + time_offset_) * time_scale_);
}

FileRefC* FileParamC::get_file(int32_t time) {
    FileRefC* handle = nullptr;
    int32_t local = 0;
    // The local time is computed and discarded.
    get_file_and_time(time, handle, local);
    return handle;
}

FamilyIdentC FileParamC::get_family_filter() { return family_filter_; }
ClassIdentC FileParamC::get_class_filter() { return class_filter_; }
void FileParamC::set_family_filter(const FamilyIdentC& family) { family_filter_ = family; }
void FileParamC::set_class_filter(const ClassIdentC& ident) { class_filter_ = ident; }

int32_t FileParamC::set_time_offset(int32_t time, int32_t offset) {
    if (is_animated()) {
        if (FileRefKeyC* key = file_key_to_set(time)) key->set_time_offset(offset);
    } else {
        time_offset_ = offset;
    }
    return notify_owner();
}

int32_t FileParamC::set_time_scale(int32_t time, float scale) {
    if (is_animated()) {
        if (FileRefKeyC* key = file_key_to_set(time)) key->set_time_scale(scale);
    } else {
        time_scale_ = scale;
    }
    return notify_owner();
}

int32_t FileParamC::get_time_offset(int32_t time) {
    FileRefKeyC* key = key_at_or_before(time);
    return key ? key->time_offset() : time_offset_;
}

float FileParamC::get_time_scale(int32_t time) {
    FileRefKeyC* key = key_at_or_before(time);
    return key ? key->time_scale() : time_scale_;
}

ImportedItemC* FileParamC::item_at(int32_t time) {
    FileRefC* handle = get_file(time);
    return handle ? handle->get_item() : nullptr;
}

int32_t FileParamC::get_duration(int32_t time) {
    ImportedItemC* item = item_at(time);
    if (!item) return -1;
    // E.g. an item of duration 1000 at scale 0.5 lasts 2000 ticks of scene time.
    return truncate_to_int32(float(item->get_duration()) / get_time_scale(time));
}

float FileParamC::item_range_start(int32_t time) {
    ImportedItemC* item = item_at(time);
    return item ? item->range_start() : 0.0f;
}

float FileParamC::item_range_end(int32_t time) {
    ImportedItemC* item = item_at(time);
    return item ? item->range_end() : 0.0f;
}

int32_t FileParamC::handle_changed(FileRefC* handle) {
    // The static handle is checked first, then each file key, stopping at the first match; 0 is
    // returned for a null or unused handle.
    if (!handle) return 0;
    bool uses = file_ == handle;
    AnimCurveC* controller = get_controller();
    if (!uses && is_animated() && controller)
        for (int i = 0, n = controller->key_count(); i < n && !uses; ++i) {
            AnimKeyC* key = controller->key_at(i);
            uses = key->kind() == AnimKeyC::Kind::kFile && static_cast<FileRefKeyC*>(key)->file() == handle;
        }
    return uses ? notify_owner() : 0;
}

void FileParamC::register_references() {
    AnimCurveC* controller = get_controller();
    // Animated, only handles in file keys are registered and the static one is not; otherwise only
    // the static handle is registered.
    if (is_animated() && controller) {
        for (int i = 0, n = controller->key_count(); i < n; ++i) {
            AnimKeyC* key = controller->key_at(i);
            if (key->kind() != AnimKeyC::Kind::kFile) continue;
            if (FileRefC* handle = static_cast<FileRefKeyC*>(key)->file()) handle->add_user(this);
        }
    } else if (file_) {
        file_->add_user(this);
    }
}
