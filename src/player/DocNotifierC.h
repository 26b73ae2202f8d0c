#pragma once

#include <cstdint>

class DemoInterfaceC;
class DemoSceneC;

// The document notifier the player hands to its graphics devices: it initialises the
// whole document again, every effect and then every imported item, for whoever drives
// the device (an editor after a device change). The player itself never calls it.
class DocNotifierC {
public:
    DocNotifierC() = default;
    DocNotifierC(const DocNotifierC&) = delete;
    DocNotifierC& operator=(const DocNotifierC&) = delete;

    // Neither is owned; null for both once the document is gone.
    void set(DemoSceneC* scene, DemoInterfaceC* demo) {
        scene_ = scene;
        demo_ = demo;
    }
    DemoSceneC* scene() const { return scene_; }
    DemoInterfaceC* demo() const { return demo_; }

    // Effects of every layer in list order, then the items of the file list in list
    // order, each with `reason` and the demo interface. Nothing without a document.
    void notify(int32_t reason);

    // What notify does, for a given document: the run's own initialisation is the same.
    static void initialise_document(DemoSceneC* scene, DemoInterfaceC* demo, int32_t reason);

private:
    DemoSceneC* scene_ = nullptr;
    DemoInterfaceC* demo_ = nullptr;
};
