#pragma once

#include <climits>
#include <cstdint>
#include <string>

#include "demosystem/ImageItemC.h"
#include "demosystem/StaticClassDescC.h"

class FileRefC;
class GraphicsBufferC;
class SceneItemC;
class SharedBufferC;

// "Scene to Image": an image item whose picture is a "Scene" item's composition,
// rendered into an offscreen buffer of the graphics device: a "Shared Buffer" item's
// when one is named, else a buffer of its own whose sides are the nearest powers of
// two of the scene's layout. It renders at most once per distinct time; a change of
// either handle makes it render again. Its operations after ImageItemC's are in
// binding slot order.
class SceneToImageC : public ImageItemC {
public:
    static ClassIdentC class_id() { return {0, 0xC}; }
    static PluginClass::ClassDescC& descriptor();
    static constexpr int32_t kRenderNext = INT_MAX;

    explicit SceneToImageC(EditableObjC* master = nullptr) : ImageItemC(master) {}
    ~SceneToImageC() override;

    BaseObjC* create() override;
    EditableObjC* create_restore_copy(EditableObjC* master) override;
    void copy(EditableObjC* source) override;
    void restore(EditableObjC* source) override;
    // Setting the flag brings the own buffer up to date, as a new device or a new
    // scene size may need one of another size.
    void set_flag(bool value) override;
    // A change of the buffer handle makes a new own buffer; a change of either handle
    // makes the next evaluation render.
    int32_t notify_changed(EditableObjC* changed) override;
    int save(ChunkWriterC* writer) override;
    int load(ChunkReaderC* reader) override;

    const char* get_name() override { return name_.c_str(); }
    void set_name(const char* name) override { name_ = name ? name : ""; }
    bool create_empty(DemoInterfaceC* demo) override;
    bool is_generated() override { return true; }
    int32_t initialise(int32_t reason, DemoInterfaceC* demo) override;
    int32_t get_reference_count() override;
    FileRefC* get_reference(int32_t index) override;
    ClassIdentC get_class_ident() override { return class_id(); }
    const char* get_class_name() override { return "Scene to Image"; }
    // "%d x %d" with the scene's layout size.
    const char* get_info() override;
    // Renders the scene at that time (wrapped into its length) into the target buffer,
    // unless it did so for this very time last.
    void evaluate(int32_t time) override;
    int32_t get_duration() override;
    float range_end() override;
    ClassIdentC default_effect() override { return ClassIdentC(0, 100); }
    bool equals(ImportedItemC*) override { return false; }

    float get_width() override;
    float get_height() override;
    void bind_texture(DeviceIfaceC* device, uint32_t flags) override;

    // The nearest power of two: 640 gives 512, 800 gives 1024, 0 gives 0.
    static int32_t nearest_power_of_two(int32_t n);

    void set_scene(FileRefC* handle);
    void set_shared_buffer(FileRefC* handle);
    FileRefC* scene_handle() const { return scene_; }
    FileRefC* buffer_handle() const { return buffer_handle_; }
    // The buffer the scene is rendered into: the shared item's or the own one.
    GraphicsBufferC* target_buffer();
    GraphicsBufferC* own_buffer() const { return own_buffer_; }
    // How many times the scene has been rendered.
    int32_t render_count() const { return renders_; }

private:
    SceneItemC* scene_item() const;
    SharedBufferC* shared_item() const;
    void update_own_buffer();
    void release_own_buffer();

    FileRefC* scene_ = nullptr;
    FileRefC* buffer_handle_ = nullptr;
    std::string name_;
    int32_t last_time_ = kRenderNext;
    GraphicsBufferC* own_buffer_ = nullptr;
    int32_t renders_ = 0;
    std::string info_;
};
