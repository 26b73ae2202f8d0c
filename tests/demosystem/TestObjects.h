/*
 * Shared test objects: a capture of debug output, an EditableObjC that records change notices,
 * ImportedItemC subclasses with public fields the tests set and read directly, and a device that
 * counts its own destruction through a caller's counter. TestItemC builds on MinimalItemC, keeping
 * its name, family and ident, and adds records of every load, initialise and notice asked of it.
 * Each class makes fresh objects in create and create_restore_copy, passing the master only to
 * restore copies.
 */
#pragma once

#include <string>
#include <vector>

#include "demosystem/DeviceIfaceC.h"
#include "demosystem/ImportedItemC.h"
#include "demosystem/StaticClassDescC.h"
#include "platform/DebugLog.h"

// Where the build puts the in-tree plugin libraries, one folder per case.
inline std::string plugin_dir(const std::string& folder) { return std::string(VK_PLUGIN_DIR) + "/" + folder; }

// Collects the debug outputs while it lives.
class DebugCapture {
public:
    // Installs a sink that captures this object, and the destructor sets the sink back to null
    // rather than to any earlier sink, so only one capture should be alive at a time.
    DebugCapture() {
        // Each text is copied into lines as it arrives, so the caller's buffer need not outlive
        // the call.
        platform::set_debug_sink([this](const char* text) { lines.emplace_back(text); });
    }
    ~DebugCapture() { platform::set_debug_sink(nullptr); }
    std::vector<std::string> lines;
};

// An object that counts the change notifications it receives.
class RecordingUserC : public EditableObjC {
public:
    // A null master makes an ordinary object; create_restore_copy passes its master through.
    explicit RecordingUserC(EditableObjC* master = nullptr) : EditableObjC(master) {}
    BaseObjC* create() override { return new RecordingUserC(); }
    EditableObjC* create_restore_copy(EditableObjC* master) override { return new RecordingUserC(master); }
    // Records every notice and returns 0 with no other effect.
    int32_t notify_changed(EditableObjC* changed) override {
        notified.push_back(changed);
        return 0;
    }
    int save(ChunkWriterC*) override { return 0; }
    int load(ChunkReaderC*) override { return 0; }

    std::vector<EditableObjC*> notified;
};

// An item that implements only what an item class must. Its name and class are set
// by the test.
class MinimalItemC : public ImportedItemC {
public:
    explicit MinimalItemC(EditableObjC* master = nullptr) : ImportedItemC(master) {}
    BaseObjC* create() override { return new MinimalItemC(); }
    EditableObjC* create_restore_copy(EditableObjC* master) override { return new MinimalItemC(master); }
    int save(ChunkWriterC*) override { return 0; }
    int load(ChunkReaderC*) override { return 0; }
    const char* get_name() override { return name.c_str(); }
    // A null name becomes the empty string.
    void set_name(const char* text) override { name = text ? text : ""; }
    FamilyIdentC get_family() override { return family; }
    ClassIdentC get_class_ident() override { return ident; }
    const char* get_class_name() override { return "Minimal item"; }

    std::string name;
    // The family and ident defaults are the values the item tests compare against; tests overwrite
    // them to make items differ.
    FamilyIdentC family{0, 0x2000000};
    ClassIdentC ident{0x7E570000, 1};
};

// An item whose file loading, checking and references the test controls, and that
// records what was asked of it. A file name containing "missing" does not load.
class TestItemC : public MinimalItemC {
public:
    explicit TestItemC(EditableObjC* master = nullptr) : MinimalItemC(master) {}
    BaseObjC* create() override { return new TestItemC(); }
    EditableObjC* create_restore_copy(EditableObjC* master) override { return new TestItemC(master); }
    // The source must be a TestItemC. Only name, family and ident are copied; the record vectors,
    // references and check_result stay as they were, and copied_from remembers the source.
    void copy(EditableObjC* source) override {
        auto* from = static_cast<TestItemC*>(source);
        name = from->name;
        family = from->family;
        ident = from->ident;
        copied_from = from;
    }
    // Every request is recorded (null as ""), even one that fails. A name containing "missing"
    // returns false and leaves name unchanged.
    bool load_file(const char* file_name, DemoInterfaceC*) override {
        loaded.push_back(file_name ? file_name : "");
        if (std::string(file_name ? file_name : "").find("missing") != std::string::npos) return false;
        name = file_name;
        return true;
    }
    // Remembers the undo log current during the check, so a test can see whether checking ran with
    // a log, and returns whatever check_result was set to.
    bool check_item() override {
        log_during_check = get_undo_log();
        return check_result;
    }
    // Records the reason, then lets ImportedItemC store the interface as usual.
    int32_t initialise(int32_t reason, DemoInterfaceC* iface) override {
        initialised.push_back(reason);
        return ImportedItemC::initialise(reason, iface);
    }
    int32_t get_reference_count() override { return int32_t(references.size()); }
    // Out-of-range indexes give nullptr; entries inside the range may also be null, as references
    // can hold null pointers.
    FileRefC* get_reference(int32_t index) override {
        return index >= 0 && index < get_reference_count() ? references[size_t(index)] : nullptr;
    }
    // Records the notice before ImportedItemC passes it on.
    int32_t notify_changed(EditableObjC* changed) override {
        notified.push_back(changed);
        return ImportedItemC::notify_changed(changed);
    }

    std::vector<std::string> loaded;
    std::vector<int32_t> initialised;
    std::vector<FileRefC*> references;
    std::vector<EditableObjC*> notified;
    TestItemC* copied_from = nullptr;
    bool check_result = true;
    UndoLogC* log_during_check = nullptr;
};

// A graphics device stand-in that reports its release.
class TestDeviceC : public DeviceIfaceC {
public:
    TestDeviceC(FamilyIdentC family, ClassIdentC ident, int* releases) : family_(family), ident_(ident), releases_(releases) {}
    // Counts each destruction in the caller's int, which must outlive the device.
    ~TestDeviceC() override { ++*releases_; }
    BaseObjC* create() override { return nullptr; }
    FamilyIdentC family_ident() override { return family_; }
    ClassIdentC class_ident() override { return ident_; }
    const char* get_name() override { return "Test device"; }
    DeviceIfaceC* query_interface(const FamilyIdentC&) override { return nullptr; }
    int save(ChunkWriterC*) override { return 0; }
    int load(ChunkReaderC*) override { return 0; }

private:
    FamilyIdentC family_;
    ClassIdentC ident_;
    int* releases_;
};
