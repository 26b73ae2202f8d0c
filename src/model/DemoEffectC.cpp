/*
 * Gives every effect its name, flags, time segment, owner layer and listener list, plus the chunk
 * layout that concrete effects use for their parameter groups. Only a master effect creates a
 * TimeSpanC, and only an effect that is not a restore copy releases one. Change notices climb to
 * the owner layer and then fan out to the listeners. save_with_groups and load_with_groups are a
 * pair: chunk 0x1000 carries save_base's data, and group i goes in chunk 0x2000 + 0x1000 * i.
 */
#include "model/DemoEffectC.h"

#include <algorithm>

#include "demosystem/ChunkLoop.h"
#include "model/ChunkFields.h"
#include "model/DemoLayerC.h"
#include "model/ParamGroupBaseC.h"
#include "model/TimeSpanC.h"

DemoEffectC::DemoEffectC(EditableObjC* master) : EditableObjC(master) {
    // A restore copy (non-null master) leaves time_span_ null until restore hands it a segment
    // pointer.
    if (!master) time_span_ = new TimeSpanC();
}

DemoEffectC::~DemoEffectC() {
    if (!is_restore_copy() && time_span_) time_span_->release();
}

void DemoEffectC::copy(EditableObjC* source) {
    auto* s = static_cast<DemoEffectC*>(source);
    if (!s || s == this) return;
    name_ = s->name_;
    flags_ = s->flags_;
    // The segment's contents are copied, not its pointer, so each effect keeps its own segment.
    if (time_span_ && s->time_span_) time_span_->copy(s->time_span_);
    owner_ = s->owner_;
    // Groups are paired by index up to the smaller count, and any extra groups on either side stay
    // as they were.
    for (int i = 0, n = std::min(group_count(), s->group_count()); i < n; ++i) {
        ParamGroupBaseC* mine = group_at(i);
        ParamGroupBaseC* theirs = s->group_at(i);
        if (mine && theirs) mine->copy(theirs);
    }
}

void DemoEffectC::restore(EditableObjC* source) {
    auto* s = static_cast<DemoEffectC*>(source);
    if (s && s != this) {
        name_ = s->name_;
        flags_ = s->flags_;
        owner_ = s->owner_;
        // Takes the segment pointer itself, not a copy of its contents.
        time_span_ = s->time_span_;
    }
    EditableObjC::restore(source);
}

FamilyIdentC DemoEffectC::get_base_type() { return FamilyIdentC(1, 2); }

int32_t DemoEffectC::notify_changed(EditableObjC* changed) {
    int32_t result = 0;
    if (owner_)
        if (int32_t r = static_cast<EditableObjC*>(owner_)->notify_changed(changed)) result = r;
    for (EditableObjC* listener : listeners_)
        if (int32_t r = listener->notify_changed(this)) result = r;
    return result;
}

void DemoEffectC::set_name(const char* name) { name_ = name ? name : ""; }
const char* DemoEffectC::get_name() { return name_.c_str(); }
void DemoEffectC::set_flags(uint32_t flags) { flags_ = flags; }
void DemoEffectC::add_flags(uint32_t flags) { flags_ |= flags; }
void DemoEffectC::remove_flags(uint32_t flags) { flags_ &= ~flags; }
void DemoEffectC::toggle_flags(uint32_t flags) { flags_ ^= flags; }
uint32_t DemoEffectC::get_flags() { return flags_; }
TimeSpanC* DemoEffectC::get_time_span() { return time_span_; }
FamilyIdentC DemoEffectC::get_family() { return family::kEffect; }

int32_t DemoEffectC::initialise(int32_t, DemoInterfaceC* demo) {
    // A null interface keeps the one already stored. The reason is not used here.
    if (demo) demo_ = demo;
    return 0;
}

void DemoEffectC::add_listener(EditableObjC* listener) {
    // Null listeners are ignored, but duplicates are kept, so a listener added twice is notified
    // twice.
    if (listener) listeners_.push_back(listener);
}

void DemoEffectC::clear_listeners() { listeners_.clear(); }
int DemoEffectC::listener_count() { return int(listeners_.size()); }

int DemoEffectC::save_base(ChunkWriterC* writer) {
    if (int r = write_name(writer, name_.c_str())) return r;
    if (int r = write_uint32(writer, flags_)) return r;
    // Without a segment nothing more is written, and load_base likewise reads nothing more, so
    // both sides agree only if both effects have or both lack a segment.
    return time_span_ ? time_span_->save(writer) : kChunkOk;
}

int DemoEffectC::load_base(ChunkReaderC* reader) {
    std::string name;
    uint32_t flags = 0;
    if (int r = read_string(reader, name)) return r;
    if (int r = read_uint32(reader, flags)) return r;
    // Name and flags are committed only after both reads succeed. The segment then loads in place.
    name_ = name;
    flags_ = flags;
    return time_span_ ? time_span_->load(reader) : kChunkOk;
}

int DemoEffectC::save_with_groups(ChunkWriterC* writer, uint32_t version) {
    if (int r = writer->start_chunk(0x1000, version)) return r;
    if (int r = save_base(writer)) return r;
    if (int r = writer->finish_chunk()) return r;
    for (int i = 0; i < group_count(); ++i) {
        ParamGroupBaseC* group = group_at(i);
        if (!group) continue;
        // Group 0 goes in 0x2000 and group 2 in 0x4000. A null group is skipped, which leaves a
        // gap in the identifiers.
        if (int r = writer->start_chunk(0x2000 + 0x1000 * uint32_t(i), version)) return r;
        if (int r = group->save(writer)) return r;
        if (int r = writer->finish_chunk()) return r;
    }
    return kChunkOk;
}

int DemoEffectC::load_with_groups(ChunkReaderC* reader, uint32_t version) {
    return load_chunk_loop(reader, [&](uint32_t ident, uint32_t chunk_version) -> int {
        // A chunk whose version differs from the expected one is skipped whole.
        if (chunk_version != version) return kChunkOk;
        if (ident == 0x1000) return load_base(reader);
        // Identifiers below 0x2000, or not on a 0x1000 boundary, carry no group.
        if (ident < 0x2000 || (ident & 0xFFF) != 0) return kChunkOk;
        // This inverts the save mapping: 0x4000 gives 0x2000 >> 12 = index 2. An index out of
        // range yields null from group_at, and that chunk is then skipped.
        ParamGroupBaseC* group = group_at(int((ident - 0x2000) >> 12));
        return group ? group->load(reader) : kChunkOk;
    });
}
