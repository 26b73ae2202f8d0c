/*
 * Owns an ordered list of layers, a time-sorted list of markers, and the playback settings: name,
 * layout size, length, tempo, beat division, two grid values, a view value and a background
 * colour. A master releases its layers when destroyed, while a restore copy takes pointers through
 * restore and frees nothing. Loading can skip the settings chunk and take only the layers,
 * markers, view value and background from a document. Several walks descend through layers,
 * effects, groups and parameters to clear listeners, initialise effects and register file
 * references.
 */
#include "model/DemoSceneC.h"

#include <algorithm>

#include "demosystem/ChunkLoop.h"
#include "model/ChunkFields.h"
#include "model/DemoEffectC.h"
#include "model/DemoLayerC.h"
#include "model/FileParamC.h"
#include "model/ParamGroupBaseC.h"

DemoSceneC::DemoSceneC() = default;

// A restore copy starts with no layers, and restore supplies the master's pointers.
DemoSceneC::DemoSceneC(EditableObjC* master) : EditableObjC(master) {}

DemoSceneC::~DemoSceneC() {
    // A restore copy holds borrowed layer pointers, so only a master releases them.
    if (!is_restore_copy()) release_layers();
}

void DemoSceneC::release_layers() {
    for (DemoLayerC* layer : layers_) layer->release();
    layers_.clear();
}

BaseObjC* DemoSceneC::create() { return new DemoSceneC(); }
EditableObjC* DemoSceneC::create_restore_copy(EditableObjC* master) { return new DemoSceneC(master); }

// copy and restore both use this, so they take the same set of fields. Layers and owner are left
// to the callers.
void DemoSceneC::take_settings(const DemoSceneC& s) {
    name_ = s.name_;
    tempo_ = s.tempo_;
    grid_a_ = s.grid_a_;
    grid_b_ = s.grid_b_;
    beat_division_ = s.beat_division_;
    // Length and layout size belong to the scene as much as its tempo does; a copy
    // without them would play for the default ten seconds at the default size.
    length_ = s.length_;
    width_ = s.width_;
    height_ = s.height_;
    markers_ = s.markers_;
    view_value_ = s.view_value_;
    background_ = s.background_;
}

void DemoSceneC::copy(EditableObjC* source) {
    auto* s = static_cast<DemoSceneC*>(source);
    if (!s || s == this) return;
    // As in a layer, a restore copy forgets its borrowed pointers, while a master releases the
    // layers it owns before cloning.
    if (is_restore_copy())
        layers_.clear();
    else
        release_layers();
    for (DemoLayerC* layer : s->layers_) {
        // Each clone's owner is this scene, so its change notices reach this scene rather than the
        // source.
        auto* clone = static_cast<DemoLayerC*>(layer->clone());
        clone->set_owner(this);
        layers_.push_back(clone);
    }
    // copy leaves owner_ as it was, whereas restore below also takes the source's owner.
    take_settings(*s);
}

void DemoSceneC::restore(EditableObjC* source) {
    auto* s = static_cast<DemoSceneC*>(source);
    if (s && s != this) {
        take_settings(*s);
        // Only the pointers are copied, so the layers are shared, not cloned.
        layers_ = s->layers_;
        owner_ = s->owner_;
    }
    EditableObjC::restore(source);
}

FamilyIdentC DemoSceneC::get_base_type() { return FamilyIdentC(1, 10); }

int32_t DemoSceneC::notify_changed(EditableObjC* changed) { return owner_ ? owner_->notify_changed(changed) : 0; }

int DemoSceneC::save(ChunkWriterC* writer) {
    if (int r = writer->start_chunk(0x1000, 2)) return r;
    if (int r = write_name(writer, name_.c_str())) return r;
    // The order is fixed and must match load's v[0] to v[6]: width, height, length, tempo, beat
    // division, grid_b_, grid_a_.
    for (int32_t v : {width_, height_, length_, tempo_, beat_division_, grid_b_, grid_a_})
        if (int r = write_int32(writer, v)) return r;
    if (int r = writer->finish_chunk()) return r;

    if (int r = writer->start_chunk(0x1001, 2)) return r;
    if (int r = write_int32(writer, view_value_)) return r;
    if (int r = writer->finish_chunk()) return r;

    if (int r = writer->start_chunk(0x1002, 2)) return r;
    for (float f : {background_.r, background_.g, background_.b, background_.a})
        if (int r = write_float32(writer, f)) return r;
    if (int r = writer->finish_chunk()) return r;

    // Each layer sits inside its own 0x2000 chunk and writes its own chunks within it.
    for (DemoLayerC* layer : layers_) {
        if (int r = writer->start_chunk(0x2000, 2)) return r;
        if (int r = layer->save(writer)) return r;
        if (int r = writer->finish_chunk()) return r;
    }
    // Markers are always written at version 2, which includes the value field.
    for (const Marker& m : markers_) {
        if (int r = writer->start_chunk(0x3000, 2)) return r;
        if (int r = write_name(writer, m.name.c_str())) return r;
        if (int r = write_int32(writer, m.time)) return r;
        if (int r = write_int32(writer, m.value)) return r;
        if (int r = writer->finish_chunk()) return r;
    }
    return kChunkOk;
}

int DemoSceneC::load(ChunkReaderC* reader) { return load_chunks(reader, true); }

int DemoSceneC::load_without_settings(ChunkReaderC* reader) { return load_chunks(reader, false); }

int DemoSceneC::load_chunks(ChunkReaderC* reader, bool with_settings) {
    // add_marker keeps the markers in time order as they come in.
    return load_chunk_loop(reader, [&](uint32_t ident, uint32_t version) -> int {
        // Chunks above version 2 are skipped. Only markers differ in layout between versions 1 and
        // 2.
        if (version > 2) return kChunkOk;
        switch (ident) {
        case 0x1000: {
            // Under load_without_settings this chunk is skipped unread, and the scene keeps its
            // current name, size, length, tempo and grid.
            if (!with_settings) return kChunkOk;
            std::string name;
            int32_t v[7];
            if (int r = read_string(reader, name)) return r;
            for (int32_t& i : v)
                if (int r = read_int32(reader, i)) return r;
            // Fields are assigned only after the name and all seven integers are read, so a short
            // chunk leaves every setting unchanged.
            name_ = name;
            width_ = v[0];
            height_ = v[1];
            length_ = v[2];
            tempo_ = v[3];
            beat_division_ = v[4];
            grid_b_ = v[5];
            grid_a_ = v[6];
            return kChunkOk;
        }
        // read_int32 writes view_value_ only on success.
        case 0x1001: return read_int32(reader, view_value_);
        case 0x1002: {
            float c[4];
            for (float& f : c)
                if (int r = read_float32(reader, f)) return r;
            background_ = RgbaC{c[0], c[1], c[2], c[3]};
            return kChunkOk;
        }
        case 0x2000: {
            // The layer is attached before its data loads, so a failed load leaves a partly loaded
            // layer in the scene.
            auto* layer = new DemoLayerC();
            add_layer(layer);
            return layer->load(reader);
        }
        case 0x3000: {
            // Version 0 markers are skipped. Version 1 has no value field, so the value stays 0.
            if (version != 1 && version != 2) return kChunkOk;
            std::string name;
            int32_t time = 0, value = 0;
            if (int r = read_string(reader, name)) return r;
            if (int r = read_int32(reader, time)) return r;
            if (version == 2)
                if (int r = read_int32(reader, value)) return r;
            add_marker(time, name.c_str(), value);
            return kChunkOk;
        }
        default: return kChunkOk;
        }
    });
}

void DemoSceneC::clear_effect_listeners() {
    // Indices stay below effect_count, where effect_at does not answer null.
    for (DemoLayerC* layer : layers_)
        for (int i = 0; i < layer->effect_count(); ++i) layer->effect_at(i)->clear_listeners();
}

void DemoSceneC::register_file_refs() {
    // Only file parameters (type 7) take part: no parameter kind of type 8 exists.
    for (DemoLayerC* layer : layers_)
        for (int e = 0; e < layer->effect_count(); ++e) {
            DemoEffectC* effect = layer->effect_at(e);
            for (int g = 0; g < effect->group_count(); ++g) {
                ParamGroupBaseC* group = effect->group_at(g);
                // group_at may answer null, and such groups are skipped.
                if (!group) continue;
                for (int p = 0; p < group->param_count(); ++p) {
                    ParameterC* param = group->param_at(p);
                    // Only parameters that report kTypeFile are treated as FileParamC.
                    if (param && param->get_type() == ParameterC::kTypeFile)
                        static_cast<FileParamC*>(param)->register_references();
                }
            }
        }
}

void DemoSceneC::set_owner(EditableObjC* owner) { owner_ = owner; }
EditableObjC* DemoSceneC::get_owner() { return owner_; }

DemoLayerC* DemoSceneC::layer_at(int index) const {
    return index >= 0 && index < int(layers_.size()) ? layers_[size_t(index)] : nullptr;
}

void DemoSceneC::add_layer(DemoLayerC* layer) {
    // A null layer is ignored.
    if (!layer) return;
    layer->set_owner(this);
    // Layers are appended at the end, unlike effects in a layer, so save order and load order
    // match directly.
    layers_.push_back(layer);
}

// Every effect gets the same reason and interface, layer by layer, from effect index 0 upward.
void DemoSceneC::initialise_effects(int32_t reason, DemoInterfaceC* demo) {
    for (DemoLayerC* layer : layers_)
        for (int i = 0; i < layer->effect_count(); ++i) layer->effect_at(i)->initialise(reason, demo);
}

void DemoSceneC::add_marker(int32_t time, const char* name, int32_t value) {
    // Markers in time order, as a document holds them, append without a search.
    if (markers_.empty() || markers_.back().time < time) {
        markers_.push_back(Marker{time, value, name ? name : ""});
        return;
    }
    // Removes any marker at the same time, so each time holds at most one marker and the newest
    // name and value win.
    std::erase_if(markers_, [time](const Marker& m) { return m.time == time; });
    // Inserted where its time belongs, so the list stays sorted (an append when the
    // markers come in time order, as a document holds them).
    auto at = std::upper_bound(markers_.begin(), markers_.end(), time, [](int32_t t, const Marker& m) { return t < m.time; });
    markers_.insert(at, Marker{time, value, name ? name : ""});
}
