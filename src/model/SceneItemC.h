#pragma once

#include <cstdint>
#include <string>

#include "demosystem/ImportedItemC.h"
#include "demosystem/StaticClassDescC.h"

class DemoSceneC;

// "Scene": an imported item that wraps a whole composition, so that one scene can be
// shown inside another ("Scene Effect") or rendered into a texture ("Scene to
// Image"). It owns its scene, made with the item, and is the scene's owner for change
// notification. Its operations after ImportedItemC's are in binding slot order.
class SceneItemC : public ImportedItemC {
public:
    static ClassIdentC class_id() { return {0, 0xB}; }
    static PluginClass::ClassDescC& descriptor();

    SceneItemC();
    // A restore copy shares its master's scene.
    explicit SceneItemC(EditableObjC* master);
    ~SceneItemC() override;

    BaseObjC* create() override;
    EditableObjC* create_restore_copy(EditableObjC* master) override;
    void copy(EditableObjC* source) override;
    void restore(EditableObjC* source) override;
    // A change of the scene goes on to the handle that holds the item.
    int32_t notify_changed(EditableObjC* changed) override;
    int save(ChunkWriterC* writer) override;
    int load(ChunkReaderC* reader) override;

    const char* get_name() override;
    void set_name(const char* name) override;
    bool create_empty(DemoInterfaceC* demo) override;
    bool is_generated() override { return true; }
    // Keeps the interface and initialises every effect of the scene.
    int32_t initialise(int32_t reason, DemoInterfaceC* demo) override;
    // The handles of every file parameter of every effect: an animated parameter's
    // keys that hold one, a static parameter's handle when set.
    int32_t get_reference_count() override;
    FileRefC* get_reference(int32_t index) override;
    FamilyIdentC get_family() override { return family::kImportable; }
    ClassIdentC get_class_ident() override { return class_id(); }
    const char* get_class_name() override { return "Scene"; }
    // "%d x %d, %d layers"
    const char* get_info() override;
    int32_t get_duration() override;
    float range_start() override { return 0.0f; }
    // The length in the scene's grid units (length x grid A / 256).
    float range_end() override;
    ClassIdentC default_effect() override;
    bool equals(ImportedItemC*) override { return false; }

    // Slot 38.
    virtual DemoSceneC* get_scene();

private:
    // Walks the references in their order; stops at `index` (or counts them all with
    // a negative index).
    FileRefC* reference_walk(int32_t index, int32_t* count);

    DemoSceneC* scene_ = nullptr;
    std::string info_;
};
