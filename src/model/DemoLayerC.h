#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "demosystem/EditableObjC.h"

class DemoEffectC;
class DemoSceneC;
class TimeSpanC;

// A layer of a scene: an ordered list of owned effects (index 0 first, drawn last, on
// top) switched on and off by the layer's time segment. Loading creates effects
// through the class factory by class identifier. Adds no virtual operations to
// EditableObjC's, whose order is binding for plugin libraries.
class DemoLayerC : public EditableObjC {
public:
    static constexpr uint32_t kDefaultFlags = 0x14;

    DemoLayerC();
    explicit DemoLayerC(EditableObjC* master);
    ~DemoLayerC() override;

    BaseObjC* create() override;
    EditableObjC* create_restore_copy(EditableObjC* master) override;
    // Takes clones of the source's effects (after releasing its own).
    void copy(EditableObjC* source) override;
    void restore(EditableObjC* source) override;
    FamilyIdentC get_base_type() override;
    // Forwards to the owner scene.
    int32_t notify_changed(EditableObjC* changed) override;
    // Effects are saved from the last to the first, and loading puts each at the front,
    // so a reload keeps the order.
    int save(ChunkWriterC* writer) override;
    int load(ChunkReaderC* reader) override;

    const char* get_name() const { return name_.c_str(); }
    void set_name(const char* name) { name_ = name ? name : ""; }
    int effect_count() const { return int(effects_.size()); }
    // Null for an index out of range.
    DemoEffectC* effect_at(int index) const;
    // Inserts at the front, takes ownership and becomes the effect's owner; answers
    // the count - 1.
    int add_effect(DemoEffectC* effect);
    TimeSpanC* get_time_span() const { return time_span_; }
    uint32_t get_flags() const { return flags_; }
    void set_flags(uint32_t flags) { flags_ = flags; }
    DemoSceneC* get_owner() const { return owner_; }
    void set_owner(DemoSceneC* scene) { owner_ = scene; }

private:
    void release_effects();
    int load_effect(ChunkReaderC* reader);

    std::string name_;
    // Newest first: a deque, so that adding at the front stays cheap in a layer of
    // many effects.
    std::deque<DemoEffectC*> effects_;
    uint32_t flags_ = kDefaultFlags;
    TimeSpanC* time_span_ = nullptr;
    DemoSceneC* owner_ = nullptr;
};
