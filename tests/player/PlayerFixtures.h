#pragma once

// What the player's run and render tests share: an effect and an imported item that
// write down what the run does to them, a graphics device that refuses to open and
// writes down how it was asked, the example plugin's Box effect, and documents built
// from a scene filled by the test.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "demosystem/ChunkWriterC.h"
#include "demosystem/ClassFactoryC.h"
#include "demosystem/DemoInterfaceC.h"
#include "demosystem/DeviceSetC.h"
#include "demosystem/FileRefListC.h"
#include "demosystem/FrameTimeC.h"
#include "demosystem/GraphicsDeviceC.h"
#include "demosystem/ImportedItemC.h"
#include "demosystem/StaticClassDescC.h"
#include "document/DocumentLoaderC.h"
#include "document/DocumentSaverC.h"
#include "gldevice/GLDeviceC.h"
#include "gldevice/GLViewportC.h"
#include "model/ColorParamC.h"
#include "model/DemoEffectC.h"
#include "model/DemoLayerC.h"
#include "model/DemoSceneC.h"
#include "model/IntParamC.h"
#include "model/ParamGroupBaseC.h"
#include "model/TimeSpanC.h"
#include "model/Vector2ParamC.h"

#ifndef VK_PLUGIN_DIR
#error "VK_PLUGIN_DIR must name the folder of the in-tree plugin libraries"
#endif

namespace fixtures {

inline const std::string kExamplePlugins = std::string(VK_PLUGIN_DIR) + "/example";
inline const ClassIdentC kBoxEffect(0xB0C5E11E, 0x2A7D4F03);
inline const ClassIdentC kTraceEffect(0x54524143, 0x45000001);
inline const ClassIdentC kTraceItem(0x54524143, 0x45000002);
inline const ClassIdentC kRefusingDevice(0x54524143, 0x45000003);

// One event of a run, in the order it happened.
struct TraceEvent {
    enum Kind { kInitEffect, kInitItem, kDraw } kind;
    std::string name;
    int32_t value = 0;       // draw: the local time; init: the reason
    int32_t frame_mode = 0;  // draw: the time base's frame mode word
    bool operator==(const TraceEvent& o) const {
        return kind == o.kind && name == o.name && value == o.value && frame_mode == o.frame_mode;
    }
};
inline std::vector<TraceEvent>& trace() {
    static std::vector<TraceEvent> events;
    return events;
}
inline std::vector<TraceEvent> draws() {
    std::vector<TraceEvent> out;
    for (const TraceEvent& e : trace())
        if (e.kind == TraceEvent::kDraw) out.push_back(e);
    return out;
}

// An effect without parameters that writes down its initialisation and every draw.
class TraceEffectC : public DemoEffectC {
public:
    TraceEffectC() = default;
    explicit TraceEffectC(EditableObjC* master) : DemoEffectC(master) {}
    BaseObjC* create() override { return new TraceEffectC(); }
    EditableObjC* create_restore_copy(EditableObjC* master) override { return new TraceEffectC(master); }
    int save(ChunkWriterC* writer) override { return save_with_groups(writer, 2); }
    int load(ChunkReaderC* reader) override { return load_with_groups(reader, 2); }
    int group_count() override { return 0; }
    ParamGroupBaseC* group_at(int) override { return nullptr; }
    ClassIdentC get_class_ident() override { return kTraceEffect; }
    const char* get_class_name() override { return "Trace effect"; }
    void set_default_file(int32_t, FileRefC*) override {}
    ParameterC* get_default_param(int32_t) override { return nullptr; }
    int32_t hit_test(const Vec2C&) override { return 0; }
    int32_t initialise(int32_t reason, DemoInterfaceC* demo) override {
        trace().push_back({TraceEvent::kInitEffect, get_name(), reason, 0});
        return DemoEffectC::initialise(reason, demo);
    }
    void draw(int32_t local_time) override {
        FrameTimeC* time_base = demo_interface() ? demo_interface()->get_time_base() : nullptr;
        trace().push_back({TraceEvent::kDraw, get_name(), local_time, time_base ? time_base->get_frame_mode() : -1});
    }
    void get_bounding_box(Box2C& box) override { box = Box2C(); }
    Affine2C get_transform() override { return Affine2C(); }
};

// An imported item that writes down its initialisation.
class TraceItemC : public ImportedItemC {
public:
    explicit TraceItemC(EditableObjC* master = nullptr) : ImportedItemC(master) {}
    BaseObjC* create() override { return new TraceItemC(); }
    EditableObjC* create_restore_copy(EditableObjC* master) override { return new TraceItemC(master); }
    int save(ChunkWriterC*) override { return 0; }
    int load(ChunkReaderC*) override { return 0; }
    const char* get_name() override { return "trace.item"; }
    void set_name(const char*) override {}
    FamilyIdentC get_family() override { return family::kImportable; }
    ClassIdentC get_class_ident() override { return kTraceItem; }
    const char* get_class_name() override { return "Trace item"; }
    int32_t initialise(int32_t reason, DemoInterfaceC* demo) override {
        trace().push_back({TraceEvent::kInitItem, get_name(), reason, 0});
        return ImportedItemC::initialise(reason, demo);
    }
};

// How the run last asked a device to open.
struct DeviceRequest {
    int mode = 0, width = 0, height = 0;
    void* notifier = nullptr;
    Box2C layout, view;
};
inline DeviceRequest& last_request() {
    static DeviceRequest r;
    return r;
}

// A graphics device that never opens: init writes down what it was asked and fails.
class RefusingDeviceC : public GraphicsDeviceC {
public:
    BaseObjC* create() override { return new RefusingDeviceC(); }
    FamilyIdentC family_ident() override { return family::kGraphicsDevice; }
    ClassIdentC class_ident() override { return kRefusingDevice; }
    const char* get_name() override { return "Refusing device"; }
    DeviceIfaceC* query_interface(const FamilyIdentC& f) override { return f == family::kViewport ? viewport_ : nullptr; }
    int save(ChunkWriterC*) override { return 0; }
    int load(ChunkReaderC*) override { return 0; }
    bool init(void*, void*, int, int mode, int width, int height, int, void* notifier) override {
        last_request() = {mode, width, height, notifier, viewport_->get_layout_rect(), viewport_->get_view_rect()};
        return false;
    }
    void destroy_window() override {}
    void flush() override {}
    void activate() override {}
    platform::GLWindow* get_window() override { return nullptr; }
    bool show_info_dialog() override { return false; }
    bool set_fullscreen(int, int, int) override { return false; }
    bool set_windowed() override { return false; }
    void clear(uint32_t, const RgbaC&, float, int32_t) override {}
    void begin_draw() override {}
    void end_draw() override {}
    void push_state() override {}
    void pop_state() override {}
    void set_size(int, int, int, int) override {}
    GraphicsBufferC* create_buffer() override { return nullptr; }
    GraphicsBufferC* set_render_target(GraphicsBufferC*) override { return nullptr; }
    platform::GLWindow* get_dc() override { return nullptr; }
    platform::GLContext* get_glrc() override { return nullptr; }
    ~RefusingDeviceC() override { viewport_->release(); }

private:
    // The OpenGL device's viewport serves: only its rectangles are looked at.
    GraphicsViewportC* viewport_ = new GLViewportC();
};

// The descriptors keep a reference to their class data, which must therefore outlive them.
inline PluginClass::ClassDescC& trace_effect_desc() {
    static const PluginClass::ClassInfo info = {PluginClass::create_instance<TraceEffectC>, PluginClass::kKindEffect,
                                                {kTraceEffect.first, kTraceEffect.second}, {0, 0x1000000},
                                                "Trace effect", "", "", "", "", "", nullptr, nullptr, 0};
    static PluginClass::StaticClassDescC d(info);
    return d;
}
inline PluginClass::ClassDescC& trace_item_desc() {
    static const PluginClass::ClassInfo info = {PluginClass::create_instance<TraceItemC>, PluginClass::kKindImporter,
                                                {kTraceItem.first, kTraceItem.second}, {0, 0x2000000},
                                                "Trace item", "", "", "", "", "", nullptr, nullptr, 0};
    static PluginClass::StaticClassDescC d(info);
    return d;
}
inline PluginClass::ClassDescC& refusing_device_desc() {
    static const PluginClass::ClassInfo info = {PluginClass::create_instance<RefusingDeviceC>, PluginClass::kKindDeviceDriver,
                                                {kRefusingDevice.first, kRefusingDevice.second}, {0, 0x3000001},
                                                "Refusing device", "", "", "", "", "", nullptr, nullptr, 0};
    static PluginClass::StaticClassDescC d(info);
    return d;
}

// A layer whose segment has offset `offset` and is on from `on` to `off` (relative to
// the offset). The scene takes it.
inline DemoLayerC* add_layer(DemoSceneC& scene, int32_t offset, int32_t on, int32_t off) {
    auto* layer = new DemoLayerC();
    layer->get_time_span()->set_offset(offset);
    layer->get_time_span()->add_key(offset + on);
    layer->get_time_span()->add_key(offset + off);
    scene.add_layer(layer);
    return layer;
}

// Adds an effect of the class to the layer, its segment placed like add_layer's. The
// layer puts every new effect at the front of its list. Null when the factory does not
// know the class.
inline DemoEffectC* add_effect(ClassFactoryC& factory, DemoLayerC* layer, const ClassIdentC& ident, const char* name,
                               int32_t offset, int32_t on, int32_t off) {
    auto* effect = static_cast<DemoEffectC*>(static_cast<EditableObjC*>(factory.create(ident)));
    if (!effect) return nullptr;
    effect->set_name(name);
    effect->get_time_span()->set_offset(offset);
    effect->get_time_span()->add_key(offset + on);
    effect->get_time_span()->add_key(offset + off);
    layer->add_effect(effect);
    return effect;
}

// A Box effect drawing a crossed box of `size` around `centre` in the colour.
inline DemoEffectC* add_box(ClassFactoryC& factory, DemoLayerC* layer, Vec2C centre, Vec2C size, RgbaC colour,
                            int32_t on, int32_t off) {
    DemoEffectC* box = add_effect(factory, layer, kBoxEffect, "box", 0, on, off);
    if (!box) return nullptr;
    static_cast<Vector2ParamC*>(box->group_at(0)->param_at(0))->set_value(0, centre);
    static_cast<Vector2ParamC*>(box->group_at(1)->param_at(0))->set_value(0, size);
    static_cast<ColorParamC*>(box->group_at(1)->param_at(1))->set_value(0, colour);
    static_cast<IntParamC*>(box->group_at(1)->param_at(3))->set_value(0, 1);  // crossed
    return box;
}

// A whole document: `fill` builds the scene (and may add items to the file list);
// the document names one device of class `device`.
struct DocumentParts {
    DemoSceneC scene;
    FileRefListC files;
    DeviceSetC devices;
    std::string music;
};
inline std::vector<uint8_t> build_document(ClassFactoryC& factory, const std::function<void(DocumentParts&)>& fill,
                                           const ClassIdentC& device = GLDeviceC::class_id()) {
    DocumentParts parts;
    fill(parts);
    parts.devices.add_device(static_cast<DeviceIfaceC*>(factory.create(device)));
    ChunkWriterC writer;
    writer.open_memory(kDocumentSignature, kDocumentSignatureLength);
    DocumentSaverC::Source source{&parts.files, &parts.scene, &parts.devices, parts.music};
    DocumentSaverC::save(writer, source);
    writer.close();
    return writer.memory();
}

}  // namespace fixtures
