/*
 * Re-initialises a loaded document with one reason: the scene's effects first, then each imported
 * item in the demo's file list. Nothing happens without both scene and demo.
 */
#include "player/DocNotifierC.h"

#include "demosystem/DemoInterfaceC.h"
#include "demosystem/FileRefC.h"
#include "demosystem/FileRefListC.h"
#include "demosystem/ImportedItemC.h"
#include "model/DemoSceneC.h"

void DocNotifierC::notify(int32_t reason) { initialise_document(scene_, demo_, reason); }

void DocNotifierC::initialise_document(DemoSceneC* scene, DemoInterfaceC* demo, int32_t reason) {
    if (!scene || !demo) return;
    scene->initialise_effects(reason, demo);
    FileRefListC* files = demo->get_file_list();
    // A null file list skips the items, though the effects are already initialised.
    if (!files) return;
    for (int32_t i = 0; i < files->get_file_count(); ++i) {
        FileRefC* handle = files->get_file(i);
        // Folder entries hold no item.
        if (ImportedItemC* item = handle ? handle->get_item() : nullptr) item->initialise(reason, demo);
    }
}
