/*
 * Owns a deque of effects, newest at index 0, and a time segment, and passes change notices up to
 * the owning scene. Ownership follows is_restore_copy: a master releases its effects and segment
 * when destroyed, while a restore copy takes pointers through restore and frees nothing. copy
 * deep-clones the source's effects and makes this layer their owner. save writes a header chunk,
 * then one 0x2000 chunk per effect holding its class identifier, class name and data. load
 * re-creates each effect through the reader's class factory, restricted to the effect family.
 */
#include "model/DemoLayerC.h"

#include <cstdio>

#include "demosystem/ChunkLoop.h"
#include "demosystem/ClassDescC.h"
#include "demosystem/ClassFactoryC.h"
#include "demosystem/UndoLogC.h"
#include "model/ChunkFields.h"
#include "model/DemoEffectC.h"
#include "model/DemoSceneC.h"
#include "model/TimeSpanC.h"

DemoLayerC::DemoLayerC() : time_span_(new TimeSpanC()) {}

// No segment is made here, because a restore copy gets its master's pointer through restore.
DemoLayerC::DemoLayerC(EditableObjC* master) : EditableObjC(master) {}

DemoLayerC::~DemoLayerC() {
    // A restore copy only holds borrowed effect and segment pointers, so it releases none of them.
    if (is_restore_copy()) return;
    release_effects();
    if (time_span_) time_span_->release();
}

void DemoLayerC::release_effects() {
    for (DemoEffectC* e : effects_) e->release();
    // The deque is cleared after the releases, so it keeps no pointers to released effects.
    effects_.clear();
}

BaseObjC* DemoLayerC::create() { return new DemoLayerC(); }
EditableObjC* DemoLayerC::create_restore_copy(EditableObjC* master) { return new DemoLayerC(master); }

void DemoLayerC::copy(EditableObjC* source) {
    auto* s = static_cast<DemoLayerC*>(source);
    if (!s || s == this) return;
    name_ = s->name_;
    // A restore copy drops its borrowed pointers without releasing them, while a master releases
    // the effects it owns before taking the clones.
    if (is_restore_copy())
        effects_.clear();
    else
        release_effects();
    for (DemoEffectC* e : s->effects_) {
        // Clones keep the source order, belong to this layer and report to it as their owner.
        auto* clone = static_cast<DemoEffectC*>(e->clone());
        clone->set_owner(this);
        effects_.push_back(clone);
    }
    flags_ = s->flags_;
    if (time_span_ && s->time_span_) time_span_->copy(s->time_span_);
    owner_ = s->owner_;
}

void DemoLayerC::restore(EditableObjC* source) {
    auto* s = static_cast<DemoLayerC*>(source);
    if (s && s != this) {
        name_ = s->name_;
        flags_ = s->flags_;
        // Only the pointers are copied, so afterwards both layers refer to the same effect
        // objects.
        effects_ = s->effects_;
        time_span_ = s->time_span_;
        owner_ = s->owner_;
    }
    EditableObjC::restore(source);
}

FamilyIdentC DemoLayerC::get_base_type() { return FamilyIdentC(1, 8); }

int32_t DemoLayerC::notify_changed(EditableObjC* changed) {
    return owner_ ? static_cast<EditableObjC*>(owner_)->notify_changed(changed) : 0;
}

DemoEffectC* DemoLayerC::effect_at(int index) const {
    return index >= 0 && index < int(effects_.size()) ? effects_[size_t(index)] : nullptr;
}

int DemoLayerC::add_effect(DemoEffectC* effect) {
    // A null effect changes nothing, but the answer is still the count minus one, which is -1 for
    // an empty layer.
    if (!effect) return int(effects_.size()) - 1;
    // The new effect becomes index 0, and every other effect moves up by one.
    effects_.push_front(effect);
    effect->set_owner(this);
    // The addition is recorded only when the layer has an undo log.
    if (UndoLogC* log = get_undo_log()) log->record(effect, UndoLogC::kAdded);
    return int(effects_.size()) - 1;
}

int DemoLayerC::save(ChunkWriterC* writer) {
    if (int r = writer->start_chunk(0x1000, 1)) return r;
    if (int r = write_name(writer, name_.c_str())) return r;
    if (int r = write_uint32(writer, flags_)) return r;
    if (time_span_)
        if (int r = time_span_->save(writer)) return r;
    if (int r = writer->finish_chunk()) return r;
    // Worked order: effects A, B, C are written as C, B, A. The loads then push C, then B in front
    // of C, then A in front, which gives A, B, C again.
    for (auto it = effects_.rbegin(); it != effects_.rend(); ++it) {
        DemoEffectC* e = *it;
        ClassIdentC ident = e->get_class_ident();
        if (int r = writer->start_chunk(0x2000, 1)) return r;
        // The class identifier and name come before the effect's own data, because load_effect
        // needs them to create the object before it can read that data.
        if (int r = write_uint32(writer, ident.first)) return r;
        if (int r = write_uint32(writer, ident.second)) return r;
        if (int r = write_name(writer, e->get_class_name())) return r;
        if (int r = e->save(writer)) return r;
        if (int r = writer->finish_chunk()) return r;
    }
    return kChunkOk;
}

int DemoLayerC::load_effect(ChunkReaderC* reader) {
    uint32_t first = 0, second = 0;
    std::string class_name;
    if (int r = read_uint32(reader, first)) return r;
    if (int r = read_uint32(reader, second)) return r;
    if (int r = read_string(reader, class_name)) return r;

    // Only a class of the effect family may become an effect: anything else in a
    // layer would be used through the wrong interface.
    const ClassIdentC ident(first, second);
    ClassFactoryC* factory = reader->factory_of();
    PluginClass::ClassDescC* desc = factory ? factory->find_descriptor(ident) : nullptr;
    // A descriptor from the effect family is required. A missing factory, an unknown identifier,
    // or a class of another family all yield no object.
    BaseObjC* object = desc && desc->family_ident() == family::kEffect ? factory->create(ident) : nullptr;
    if (!object) {
        char words[32];
        // Writes the two identifier words as eight-digit hex for the message.
        std::snprintf(words, sizeof words, " (0x%08x, 0x%08x)", first, second);
        std::string message = "Load Layer: Effect " + class_name + words + "cannot be created. Propably missing DLL.";
        reader->add_message(message.c_str());
        // Nothing has been added to the layer at this point, and the failure code goes back to the
        // chunk loop.
        return kChunkReadFailed;
    }
    auto* effect = static_cast<DemoEffectC*>(object);
    // The effect is added before its data loads, so it stays in the layer, owned by it, even if
    // its load fails.
    add_effect(effect);
    return effect->load(reader);
}

int DemoLayerC::load(ChunkReaderC* reader) {
    return load_chunk_loop(reader, [&](uint32_t ident, uint32_t version) -> int {
        // Only version 1 chunks are read, and all others are skipped.
        if (version != 1) return kChunkOk;
        if (ident == 0x1000) {
            std::string name;
            uint32_t flags = 0;
            if (int r = read_string(reader, name)) return r;
            if (int r = read_uint32(reader, flags)) return r;
            // Name and flags change only after both reads succeed.
            name_ = name;
            flags_ = flags;
            return time_span_ ? time_span_->load(reader) : kChunkOk;
        }
        if (ident == 0x2000) return load_effect(reader);
        return kChunkOk;
    });
}
