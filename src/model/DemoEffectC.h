#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "demosystem/ClassIdentC.h"
#include "demosystem/EditableObjC.h"
#include "demosystem/Affine2C.h"
#include "demosystem/Box2C.h"
#include "demosystem/Vec2C.h"

class DemoInterfaceC;
class DemoLayerC;
class FileRefC;
class ParamGroupBaseC;
class ParameterC;
class TimeSpanC;

// The base of every effect, built in or from a plugin library: the unit that draws.
// It owns its name, time segment and (through the concrete class) its parameter
// groups. Life: constructed with default groups and parameters, loaded, initialised
// with reason 1 (device resources), drawn at local times, released. The virtual order
// is binding for plugin libraries: plugin effects implement it.
class DemoEffectC : public EditableObjC {
public:
    static constexpr uint32_t kDefaultFlags = 0x24;
    // Kinds for get_default_param.
    enum DefaultParam : int32_t { kPositionParam = 1, kScaleParam = 3, kPivotParam = 4 };

    ~DemoEffectC() override;

    // Copies name, flags, time segment and owner, and the values of the groups the two
    // effects share by index.
    void copy(EditableObjC* source) override;
    // Takes name, flags, owner and the time segment object, then notifies.
    void restore(EditableObjC* source) override;
    FamilyIdentC get_base_type() override;
    // Forwards to the owner layer with the changed object, then to every listener with
    // this effect; answers the last non-zero result.
    int32_t notify_changed(EditableObjC* changed) override;

    // Slots 18 to 41.
    virtual void set_name(const char* name);
    virtual const char* get_name();
    virtual int group_count() = 0;
    // Null for an index out of range.
    virtual ParamGroupBaseC* group_at(int index) = 0;
    virtual void set_flags(uint32_t flags);
    virtual void add_flags(uint32_t flags);
    virtual void remove_flags(uint32_t flags);
    virtual void toggle_flags(uint32_t flags);
    virtual uint32_t get_flags();
    virtual TimeSpanC* get_time_span();
    virtual FamilyIdentC get_family();
    virtual ClassIdentC get_class_ident() = 0;
    virtual const char* get_class_name() = 0;
    // Puts the handle into the effect's main file parameter at that time, if it has one.
    virtual void set_default_file(int32_t time, FileRefC* handle) = 0;
    // The position, scale or pivot parameter; null for other kinds or when there is none.
    virtual ParameterC* get_default_param(int32_t kind) = 0;
    // 1 when the point lies in the area drawn last, else 0.
    virtual int32_t hit_test(const Vec2C& point) = 0;
    // Reason 1: playback starts; acquire device resources. The base keeps the interface.
    virtual int32_t initialise(int32_t reason, DemoInterfaceC* demo);
    // Evaluates the parameters at the local time and draws; also updates the bounding
    // box and the transform.
    virtual void draw(int32_t local_time) = 0;
    virtual void hook() {}
    virtual void get_bounding_box(Box2C& box) = 0;
    virtual Affine2C get_transform() = 0;
    virtual void add_listener(EditableObjC* listener);
    virtual void clear_listeners();
    virtual int listener_count();

    DemoLayerC* get_owner() const { return owner_; }
    void set_owner(DemoLayerC* layer) { owner_ = layer; }
    DemoInterfaceC* demo_interface() const { return demo_; }

protected:
    // Makes the time segment. A restore copy makes nothing and shares its master's.
    explicit DemoEffectC(EditableObjC* master = nullptr);

    // The base data inside the effect's first chunk: name, flags, the time segment.
    int save_base(ChunkWriterC* writer);
    int load_base(ChunkReaderC* reader);

    // The layout of the built-in effects, which plugin effects follow: chunk 0x1000
    // with the base data, then group i in chunk 0x2000 + 0x1000 * i, every chunk with
    // the given version. Load reads only chunks of exactly that version.
    int save_with_groups(ChunkWriterC* writer, uint32_t version);
    int load_with_groups(ChunkReaderC* reader, uint32_t version);

private:
    std::string name_;
    uint32_t flags_ = kDefaultFlags;
    TimeSpanC* time_span_ = nullptr;
    DemoLayerC* owner_ = nullptr;
    DemoInterfaceC* demo_ = nullptr;
    std::vector<EditableObjC*> listeners_;
};
