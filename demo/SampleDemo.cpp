// Builds the sample demo's document from this description: a sixteen-second scene at
// 120 beats per minute in which rings orbit the centre, pulse on the beat and change
// colour with the chords of the music, over a frame that breathes in and out; in the
// second half a LightWave scene of our own plays between the two: a textured cube
// turning on its way across and a bar that a keyed bone bends to the beat.
//
// Usage: vk_sample_demo OUTPUT.dmo PLUGIN_FOLDER
// The 2D effects come from the example plugin library, loaded from PLUGIN_FOLDER
// through the class factory exactly as the player loads it. The LightWave files (scene,
// objects and a TGA picture) are written into "lightwave" beside OUTPUT.dmo and
// imported from there; the document carries them, so the folder may go afterwards.
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "demosystem/ClassFactoryC.h"
#include "demosystem/DeviceIfaceC.h"
#include "demosystem/DemoInterfaceC.h"
#include "demosystem/DeviceSetC.h"
#include "demosystem/ImporterChooserC.h"
#include "demosystem/FileRefListC.h"
#include "document/DocumentSaverC.h"
#include "effects/LWPlayerEffectC.h"
#include "effects/LWSceneItemC.h"
#include "DemoAssets.h"
#include "model/FileParamC.h"
#include "model/ColorParamC.h"
#include "model/DemoEffectC.h"
#include "model/DemoLayerC.h"
#include "model/DemoSceneC.h"
#include "model/FloatParamC.h"
#include "model/IntParamC.h"
#include "model/ParamGroupBaseC.h"
#include "model/TimeSpanC.h"
#include "model/Vector2ParamC.h"
#include "player/BuiltinClasses.h"

namespace {

constexpr int32_t kTicksPerSecond = 2048;  // 120 beats per minute, beat division 4
constexpr int32_t kBeat = kTicksPerSecond / 2;
constexpr int32_t kLength = 16 * kTicksPerSecond;
constexpr float kWidth = 640, kHeight = 480;
const ClassIdentC kBoxEffect(0xB0C5E11E, 0x2A7D4F03);
const char kMusic[] = "music/halcyrne.ogg";

// The chord colours: Am, F, C, G, two seconds each, twice.
const RgbaC kChordColours[4] = {
    {0.55f, 0.75f, 1.0f, 1}, {1.0f, 0.62f, 0.45f, 1}, {1.0f, 0.92f, 0.6f, 1}, {0.6f, 1.0f, 0.75f, 1}};

ParameterC* find_param(DemoEffectC* effect, const char* group, const char* name) {
    for (int g = 0; g < effect->group_count(); ++g) {
        ParamGroupBaseC* grp = effect->group_at(g);
        if (std::string(grp->get_name()) != group) continue;
        for (int p = 0; p < grp->param_count(); ++p)
            if (std::string(grp->param_at(p)->get_name()) == name) return grp->param_at(p);
    }
    std::fprintf(stderr, "vk_sample_demo: the effect has no parameter %s/%s\n", group, name);
    std::exit(1);
}

template <typename Param>
Param* animated(DemoEffectC* effect, const char* group, const char* name) {
    auto* p = static_cast<Param*>(find_param(effect, group, name));
    p->add_flags(ParameterC::kAnimated);
    return p;
}

// A segment that is on from `from` to `to` (scene or layer time).
void span(TimeSpanC* segment, int32_t from, int32_t to) {
    segment->add_key(from);
    segment->add_key(to);
}

DemoEffectC* box(ClassFactoryC& factory) {
    BaseObjC* object = factory.create(kBoxEffect);
    if (!object) {
        std::fprintf(stderr, "vk_sample_demo: the example plugin's \"Box effect\" class is not available\n");
        std::exit(1);
    }
    return static_cast<DemoEffectC*>(static_cast<EditableObjC*>(object));
}

DemoLayerC* make_rings(ClassFactoryC& factory) {
    auto* layer = new DemoLayerC();
    layer->set_name("Rings");
    span(layer->get_time_span(), 0, kLength);
    const int rings = 8;
    for (int r = 0; r < rings; ++r) {
        DemoEffectC* ring = box(factory);
        span(ring->get_time_span(), int32_t(r) * kBeat / 2, kLength);
        static_cast<IntParamC*>(find_param(ring, "Attributes", "Style"))->set_value(0, 2);
        auto* position = animated<Vector2ParamC>(ring, "Transform", "Position");
        auto* size = animated<Vector2ParamC>(ring, "Attributes", "Size");
        auto* colour = animated<ColorParamC>(ring, "Attributes", "Colour");
        for (int32_t t = 0; t <= kLength; t += kBeat) {
            float seconds = float(t) / kTicksPerSecond;
            float angle = float(r) * 6.2831853f / rings + seconds * 0.8f;
            float radius = 150.0f + 40.0f * std::sin(seconds * 0.9f + float(r));
            position->set_value(t, Vec2C{kWidth / 2 + radius * std::cos(angle), kHeight / 2 + radius * std::sin(angle)});
            // On the beat the ring is large; between beats it shrinks.
            size->set_value(t, Vec2C{72, 72});
            if (t + kBeat / 2 <= kLength) size->set_value(t + kBeat / 2, Vec2C{44, 44});
        }
        for (int chord = 0; chord <= 8; ++chord) {
            RgbaC c = kChordColours[chord % 4];
            colour->set_value(chord * 4 * kBeat, c);
        }
        layer->add_effect(ring);
    }
    return layer;
}

DemoLayerC* make_frame(ClassFactoryC& factory) {
    auto* layer = new DemoLayerC();
    layer->set_name("Frame");
    span(layer->get_time_span(), 0, kLength);
    for (int f = 0; f < 2; ++f) {
        DemoEffectC* frame = box(factory);
        span(frame->get_time_span(), 0, kLength);
        static_cast<IntParamC*>(find_param(frame, "Attributes", "Style"))->set_value(0, f == 0 ? 1 : 0);
        static_cast<Vector2ParamC*>(find_param(frame, "Transform", "Position"))->set_value(0, Vec2C{kWidth / 2, kHeight / 2});
        static_cast<Vector2ParamC*>(find_param(frame, "Attributes", "Size"))->set_value(0, Vec2C{400, 300});
        auto* scale = animated<Vector2ParamC>(frame, "Transform", "Scale");
        auto* colour = animated<ColorParamC>(frame, "Attributes", "Colour");
        // Breathes over each two-second chord, the inner frame against the outer.
        for (int32_t t = 0; t <= kLength; t += 2 * kBeat) {
            bool in = (t / (2 * kBeat)) % 2 == 0;
            float s = (in != (f == 1)) ? 0.55f : 1.25f;
            scale->set_value(t, Vec2C{s, s});
        }
        colour->set_value(0, RgbaC{0.3f, 0.25f, 0.6f, 1});
        colour->set_value(kLength - 2 * kTicksPerSecond, RgbaC{0.5f, 0.4f, 0.9f, 1});
        colour->set_value(kLength, RgbaC{0.05f, 0.04f, 0.1f, 1});
        layer->add_effect(frame);
    }
    return layer;
}

// Pictures may be taken by the "Image" and the "RGB+A image" importers; the texture is
// a plain picture, so the first offered, "Image", takes every one.
class FirstImporterC : public ImporterChooserC {
public:
    BaseObjC* create() override { return new FirstImporterC(); }
    void add_line(int32_t, const char*) override {}
    void set_file_name(const char*) override {}
    bool run() override { return true; }
    int32_t chosen_index() override { return 0; }
    bool applies_to_all() override { return true; }
};

DemoLayerC* make_lightwave(ClassFactoryC& factory, FileRefListC& files, const std::filesystem::path& folder) {
    demo_assets::write_lightwave(folder);
    DemoInterfaceC importer(nullptr, nullptr, &files, &factory);
    importer.set_document_folder(folder.string().c_str());
    importer.hold(new FirstImporterC());
    importer.begin_session();
    auto* item = new LWSceneItemC();
    if (!item->load_file("sample.lws", &importer)) {
        item->release();
        std::fprintf(stderr, "vk_sample_demo: the LightWave scene did not import\n");
        std::exit(1);
    }
    FileRefC* handle = files.add_file(item, 0);

    auto* layer = new DemoLayerC();
    layer->set_name("LightWave");
    // The layer's time starts with the second half: the scene's frame 0 plays there.
    span(layer->get_time_span(), 0, kLength / 2);
    layer->get_time_span()->set_offset(kLength / 2);
    auto* player = static_cast<DemoEffectC*>(static_cast<EditableObjC*>(factory.create(LWPlayerEffectC::class_id())));
    player->set_name("Scene");
    span(player->get_time_span(), 0, kLength / 2);
    player->set_default_file(0, handle);
    static_cast<Vector2ParamC*>(find_param(player, "Transform", "Position"))->set_value(0, Vec2C{kWidth / 2, kHeight / 2});
    static_cast<Vector2ParamC*>(find_param(player, "Transform", "Scale"))->set_value(0, Vec2C{0.6f, 0.6f});
    // Only depth is cleared: the frames drawn before show around the scene.
    static_cast<IntParamC*>(find_param(player, "Attributes", "Clear"))->set_value(0, 1);
    layer->add_effect(player);
    return layer;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "Usage: vk_sample_demo OUTPUT.dmo PLUGIN_FOLDER\n");
        return 2;
    }
    ClassFactoryC factory;
    player::register_builtin_classes(factory);
    factory.load_plugins(argv[2]);

    auto* scene = new DemoSceneC();
    scene->set_name("Halcyrne");
    scene->set_length(kLength);
    scene->set_size(int32_t(kWidth), int32_t(kHeight));
    scene->set_background(RgbaC{0.04f, 0.03f, 0.12f, 1});
    auto* files = new FileRefListC();
    // Layers are drawn from the last to the first: the rings over the LightWave scene
    // over the frame.
    scene->add_layer(make_rings(factory));
    scene->add_layer(make_lightwave(factory, *files, std::filesystem::path(argv[1]).parent_path() / "lightwave"));
    scene->add_layer(make_frame(factory));

    DeviceSetC devices;
    devices.add_device(static_cast<DeviceIfaceC*>(factory.create(ClassIdentC(0, 0x2710))));

    DocumentSaverC::Source source{files, scene, &devices, kMusic};
    int result = DocumentSaverC::save_file(argv[1], source);
    scene->release();
    files->release();
    if (result != 0) {
        std::fprintf(stderr, "vk_sample_demo: cannot write %s (code %d)\n", argv[1], result);
        return 1;
    }
    return 0;
}
