#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "demosystem/EditableObjC.h"
#include "demosystem/RgbaC.h"

class DemoInterfaceC;
class DemoLayerC;

// The document's timeline: layout size, background colour, tempo and length in ticks,
// markers, and the ordered list of owned layers. Ticks per second = tempo x beat
// division x 256 / 60 (2048 with the defaults). The virtual order is binding for
// plugin libraries.
class DemoSceneC : public EditableObjC {
public:
    struct Marker {
        int32_t time = 0;  // ticks
        int32_t value = 0;
        std::string name;
    };

    DemoSceneC();
    explicit DemoSceneC(EditableObjC* master);
    ~DemoSceneC() override;

    BaseObjC* create() override;
    EditableObjC* create_restore_copy(EditableObjC* master) override;
    // Releases its layers and takes clones of the source's, and every setting.
    void copy(EditableObjC* source) override;
    void restore(EditableObjC* source) override;
    FamilyIdentC get_base_type() override;
    // Forwards to the owner (the item that wraps the scene), if any.
    int32_t notify_changed(EditableObjC* changed) override;
    int save(ChunkWriterC* writer) override;
    int load(ChunkReaderC* reader) override;

    // Slots 18 to 21.
    virtual void clear_effect_listeners();
    // Every file parameter adds itself to the user list of the handles it uses.
    virtual void register_file_refs();
    virtual void set_owner(EditableObjC* owner);
    virtual EditableObjC* get_owner();

    // The form of load that leaves the settings chunk (name, size, length, tempo)
    // unread, for callers that keep their own.
    int load_without_settings(ChunkReaderC* reader);

    const char* get_name() const { return name_.c_str(); }
    void set_name(const char* name) { name_ = name ? name : ""; }
    int32_t get_tempo() const { return tempo_; }
    void set_tempo(int32_t tempo) { tempo_ = tempo; }
    int32_t get_grid_a() const { return grid_a_; }
    int32_t get_grid_b() const { return grid_b_; }
    void set_grid(int32_t a, int32_t b) {
        grid_a_ = a;
        grid_b_ = b;
    }
    int32_t get_beat_division() const { return beat_division_; }
    void set_beat_division(int32_t division) { beat_division_ = division; }
    int32_t get_length() const { return length_; }
    void set_length(int32_t length) { length_ = length; }
    int32_t get_width() const { return width_; }
    int32_t get_height() const { return height_; }
    void set_size(int32_t width, int32_t height) {
        width_ = width;
        height_ = height;
    }
    int32_t get_view_value() const { return view_value_; }
    void set_view_value(int32_t value) { view_value_ = value; }
    const RgbaC& get_background() const { return background_; }
    void set_background(const RgbaC& colour) { background_ = colour; }

    int layer_count() const { return int(layers_.size()); }
    // Null for an index out of range.
    DemoLayerC* layer_at(int index) const;
    // Appends, takes ownership and becomes the layer's owner.
    void add_layer(DemoLayerC* layer);
    // Calls initialise (reason, demo) on every effect, layers and effects in list order.
    void initialise_effects(int32_t reason, DemoInterfaceC* demo);

    // Removes every marker at that time, then adds the new one in time order.
    void add_marker(int32_t time, const char* name, int32_t value);
    int marker_count() const { return int(markers_.size()); }
    const Marker& marker_at(int index) const { return markers_[size_t(index)]; }

private:
    void release_layers();
    int load_chunks(ChunkReaderC* reader, bool with_settings);
    void take_settings(const DemoSceneC& s);

    std::vector<Marker> markers_;
    std::string name_;
    std::vector<DemoLayerC*> layers_;
    int32_t tempo_ = 120;
    int32_t grid_a_ = 2;
    int32_t grid_b_ = 4;
    int32_t beat_division_ = 4;
    int32_t length_ = 20480;
    int32_t width_ = 640;
    int32_t height_ = 480;
    int32_t view_value_ = 0;
    RgbaC background_{0.0f, 0.0f, 0.0f, 1.0f};
    EditableObjC* owner_ = nullptr;
};
