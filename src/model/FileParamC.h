#pragma once

#include "demosystem/ClassIdentC.h"
#include "demosystem/FamilyIdentC.h"
#include "model/ParameterC.h"

class FileRefC;
class FileRefKeyC;
class ImportedItemC;

// A parameter that refers to an imported file (type number 7) through a handle (not
// owned), with the local clock it runs the item on: local time = (time + offset) x
// scale. Filters restrict the items it accepts. Animated, its controller switches
// between keys of handles and clocks. The virtual order is binding for plugin
// libraries.
class FileParamC : public ParameterC {
public:
    FileParamC();
    explicit FileParamC(EditableObjC* master);
    FileParamC(ParamGroupBaseC* owner, const char* name, const FamilyIdentC& family_filter,
               const ClassIdentC& class_filter, int32_t ident, uint32_t style, bool animatable);

    BaseObjC* create() override;
    EditableObjC* create_restore_copy(EditableObjC* master) override;
    void copy(EditableObjC* source) override;
    void restore(EditableObjC* source) override;
    int save(ChunkWriterC* writer) override;
    int load(ChunkReaderC* reader) override;
    int32_t get_type() override;
    // The increment is fixed at 1 and there is no range.
    void set_increment(float increment) override;
    float get_increment() override;
    bool get_range(float& minimum, float& maximum) override;

    // Slots 39 to 54.
    // A handle whose item fails the filters is stored as none. Animated, the handle
    // goes into the key at that time (found or added).
    virtual int32_t set_file(int32_t time, FileRefC* handle);
    virtual void get_file_and_time(int32_t time, FileRefC*& handle, int32_t& local_time);
    virtual FileRefC* get_file(int32_t time);
    virtual FamilyIdentC get_family_filter();
    virtual ClassIdentC get_class_filter();
    virtual void set_family_filter(const FamilyIdentC& family);
    virtual void set_class_filter(const ClassIdentC& ident);
    virtual int32_t set_time_offset(int32_t time, int32_t offset);
    virtual int32_t set_time_scale(int32_t time, float scale);
    // From the key active at the time when animated (the last key not after it; the
    // static value before the first key).
    virtual int32_t get_time_offset(int32_t time);
    virtual float get_time_scale(int32_t time);
    // The active item's duration divided by the active time scale; -1 without an item.
    virtual int32_t get_duration(int32_t time);
    // The active item's range in its own units (imported-item slots 34 and 35); 0
    // without an item.
    virtual float item_range_start(int32_t time);
    virtual float item_range_end(int32_t time);
    // Notifies the owner when the parameter uses the handle (statically or in a key).
    virtual int32_t handle_changed(FileRefC* handle);
    // Adds this parameter to the user list of every handle it uses.
    virtual void register_references();

    // Whether the handle's item passes the family and class filters (null passes).
    bool accepts(FileRefC* handle) const;

    // The stored handle and clock, which an animated parameter does not read.
    FileRefC* static_file() const { return file_; }
    int32_t static_time_offset() const { return time_offset_; }
    float static_time_scale() const { return time_scale_; }

private:
    // The key active at a time for offset and scale: the last key not after it.
    FileRefKeyC* key_at_or_before(int32_t time);
    FileRefKeyC* file_key_to_set(int32_t time);
    // The item of the handle active at a time; null without one.
    ImportedItemC* item_at(int32_t time);
    void take_values(const FileParamC& s);

    // Patched by the document loader after the file list is read.
    FileRefC* file_ = nullptr;
    FamilyIdentC family_filter_;
    ClassIdentC class_filter_;
    int32_t time_offset_ = 0;
    float time_scale_ = 1.0f;
};
