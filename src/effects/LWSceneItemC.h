#pragma once

#include <cstdint>
#include <memory>

#include "demosystem/ImportedItemC.h"
#include "demosystem/StaticClassDescC.h"
#include "support/MString.h"

namespace vexcode {
class FileSourceC;
class RuntimeException;
class Scene;
class TextureManager;
}  // namespace vexcode

// "LW 3D Scene": a LightWave scene with its objects and pictures, turned into an engine
// scene. Every file the import reads goes into the item's file source cache, which the
// document carries; a loaded document imports the scene again from those copies alone.
// Pictures are imported items of their own, listed in the texture manager's table.
class LWSceneItemC : public ImportedItemC {
public:
    static ClassIdentC class_id() { return {0x8D8CC771, 0x4864458F}; }
    static PluginClass::ClassDescC& descriptor();

    // Shows an engine failure in the "Ombrix 3D Error" box; the player uses it too.
    static void show_error(const vexcode::RuntimeException& e);

    explicit LWSceneItemC(EditableObjC* master = nullptr) : ImportedItemC(master) {}
    ~LWSceneItemC() override;

    BaseObjC* create() override;
    EditableObjC* create_restore_copy(EditableObjC* master) override;
    // An ordinary copy would own the same scene twice; it takes the name only.
    void copy(EditableObjC* source) override;
    void restore(EditableObjC* source) override;
    int save(ChunkWriterC* writer) override;
    // Imports the scene from the stored files alone. A scene that cannot be made is
    // shown in the box and fails the load with 5 (kChunkReadFailed), as any damaged
    // item does; damaged chunk data answers the reader's code.
    int load(ChunkReaderC* reader) override;

    const char* get_name() override { return name_.text(); }
    void set_name(const char* name) override { name_ = name; }
    // Shows a failure in the box and answers false, keeping the previous scene.
    bool load_file(const char* path, DemoInterfaceC* demo) override;
    // Prepares the scene (display lists) when the OpenGL device is there.
    int32_t initialise(int32_t reason, DemoInterfaceC* demo) override;
    int32_t get_reference_count() override;
    FileRefC* get_reference(int32_t index) override;
    FamilyIdentC get_family() override { return FamilyIdentC(0, 0x2000000); }
    ClassIdentC get_class_ident() override { return class_id(); }
    const char* get_class_name() override { return "LW 3D Scene"; }
    // "%d obj, %d bone, %d cam, %d light".
    const char* get_info() override;
    // The frames of the scene at its rate, in ticks; -1 without a scene.
    int32_t get_duration() override;
    float range_start() override;
    float range_end() override;
    ClassIdentC default_effect() override;

    // Null until a scene was imported, and again after the player dropped it on a
    // drawing failure.
    vexcode::Scene* scene() const { return scene_; }
    vexcode::TextureManager* texture_manager() const { return textures_; }
    // The files the scene was made from, as the document stores them; null for an item
    // without any.
    vexcode::FileSourceC* file_source() const { return source_; }
    // Deletes the scene (the player's reaction to an error while drawing it).
    void drop_scene();
    // The scene bound through this item's texture manager, null without a scene. What
    // draws the scene asks for it this way: a scene shared with the items of other
    // versions of the document binds the textures of the version drawing it.
    vexcode::Scene* scene_to_draw();

private:
    void release_all();

    vexcode::TextureManager* textures_ = nullptr;
    vexcode::FileSourceC* source_ = nullptr;
    vexcode::Scene* scene_ = nullptr;
    // Set when the scene came from or went into the preview's cache: then this holds
    // scene_ together with the items of other versions of the document, and the last
    // one to let go deletes it.
    std::shared_ptr<vexcode::Scene> shared_scene_;
    vexcode::MString name_;
    char info_[96] = {};
};
