#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "ModelFixtures.h"
#include "demosystem/ChunkLoop.h"
#include "demosystem/ChunkWriterC.h"
#include "demosystem/ClassFactoryC.h"
#include "demosystem/FileRefC.h"
#include "demosystem/FileRefListC.h"
#include "demosystem/MemChunkReaderC.h"
#include "demosystem/StaticClassDescC.h"
#include "model/AnimCurveC.h"
#include "model/ChunkFields.h"
#include "model/DemoLayerC.h"
#include "model/DemoSceneC.h"
#include "model/FileRefKeyC.h"
#include "model/TimeSpanC.h"
#include "model/ValueKeyC.h"

namespace {

constexpr char kSignature[] = "VORNA|VELKARAM";
constexpr uint32_t kSignatureLength = 14;
using Bytes = std::vector<uint8_t>;

const PluginClass::ClassInfo kProbeInfo{&PluginClass::create_instance<ProbeEffectC>,
                                        PluginClass::kKindEffect,
                                        {0x50524F42, 0x45000001},
                                        {0, 0x1000000},
                                        "Probe effect",
                                        "Probe effect",
                                        "",
                                        "",
                                        "",
                                        "",
                                        nullptr,
                                        nullptr,
                                        0};
BaseObjC* create_item() { return new ProbeItemC(); }
// A class that is not an effect, under an identifier a document might put in a layer.
const PluginClass::ClassInfo kItemInfo{&create_item, PluginClass::kKindImporter, {0x1D, 1}, {0, 0x2000001},
                                       "Probe item",  "",                         "", "", "", "", nullptr, nullptr, 0};
PluginClass::StaticClassDescC g_probe_desc(kProbeInfo);
PluginClass::StaticClassDescC g_item_desc(kItemInfo);

class Persistence : public ::testing::Test {
protected:
    Persistence() {
        factory.register_class(&g_probe_desc);
        factory.register_class(&g_item_desc);
        image = files.add_file(new ProbeItemC(), 0);
        other = files.add_file(new ProbeItemC(ClassIdentC(0x1D, 2)), 0);
    }

    // Everything a document holds sits inside some chunk; the object is saved inside
    // one top-level chunk.
    Bytes craft(const std::function<void(ChunkWriterC&)>& body) {
        ChunkWriterC w;
        w.set_file_list(&files);
        EXPECT_EQ(w.open_memory(kSignature, kSignatureLength), 0);
        EXPECT_EQ(w.start_chunk(0x7000, 1), 0);
        body(w);
        EXPECT_EQ(w.finish_chunk(), 0);
        EXPECT_EQ(w.close(), 0);
        return w.memory();
    }
    Bytes save(EditableObjC& object) {
        return craft([&](ChunkWriterC& w) { EXPECT_EQ(object.save(&w), 0); });
    }
    // Loads the object from the top-level chunk and patches the handle numbers as the
    // document loader does. Messages of the load are kept in `messages`.
    int load(const Bytes& bytes, EditableObjC& object) {
        MemChunkReaderC r(&factory);
        EXPECT_EQ(r.open_memory(bytes.data(), uint32_t(bytes.size()), kSignature, kSignatureLength), 0);
        EXPECT_EQ(r.enter_chunk(), 0);
        int result = object.load(&r);
        r.leave_chunk();
        for (int i = 0; i < r.ref_fixup_count(); ++i) *r.ref_fixup_field(i) = files.get_file(r.ref_fixup_number(i));
        messages.clear();
        for (int i = 0; i < r.message_count(); ++i) messages.push_back(r.message_at(i));
        return result;
    }
    // Save, load into a fresh object, save again: the two saves must be equal.
    template <typename T>
    Owned<T> round_trip(T& object) {
        Bytes first = save(object);
        Owned<T> loaded(static_cast<T*>(object.create()));
        EXPECT_EQ(load(first, *loaded), 0);
        EXPECT_EQ(save(*loaded), first);
        return loaded;
    }

    ClassFactoryC factory;
    FileRefListC files;
    FileRefC* image = nullptr;
    FileRefC* other = nullptr;
    std::vector<std::string> messages;
};

void add_value_key(AnimCurveC* c, int32_t t, std::initializer_list<float> v, uint32_t flags) {
    auto* k = new ValueKeyC(c->get_channel_count());
    float values[4] = {};
    std::copy(v.begin(), v.end(), values);
    k->set_value(values);
    k->set_time(t);
    k->set_flags(flags);
    k->set_ease_in(0.125f);
    k->set_ease_out(0.25f);
    k->set_tension(-0.5f);
    k->set_continuity(0.75f);
    k->set_bias(0.375f);
    c->append_key(k);
    c->sort_keys();
    c->prepare();
}

// A scene that uses every class, kind and chunk the model saves.
void fill_scene(DemoSceneC& scene, FileRefC* image, FileRefC* other) {
    scene.set_name("Opening");
    scene.set_size(800, 600);
    scene.set_length(8192);
    scene.set_tempo(135);
    scene.set_beat_division(3);
    scene.set_grid(8, 16);
    scene.set_view_value(-7);
    scene.set_background(RgbaC{0.1f, 0.2f, 0.3f, 0.4f});
    scene.add_marker(0, "start", 1);
    scene.add_marker(4096, "drop", 2);
    for (int l = 0; l < 2; ++l) {
        auto* layer = new DemoLayerC();
        layer->set_name(l ? "back" : "front");
        layer->set_flags(0x14 | uint32_t(l));
        layer->get_time_span()->set_offset(100 * l);
        layer->get_time_span()->add_key(100 * l);
        layer->get_time_span()->add_key(8000);
        scene.add_layer(layer);
        for (const char* name : {"C", "B", "A"}) {
            auto* e = new ProbeEffectC();
            e->set_name(name);
            e->set_flags(0x24 | 0x100);
            e->get_time_span()->set_offset(10);
            for (int32_t t : {10, 500, 600, 900}) e->get_time_span()->add_key(t);
            e->position_->add_flags(ParameterC::kAnimated);
            e->position_->set_value(0, Vec2C{1, 2});
            e->position_->set_value(200, Vec2C{-3, 4});
            e->position_->get_controller()->set_after_mode(255);
            e->amount_->set_value(0, 0.75f);
            e->mode_->add_flags(ParameterC::kAnimated);
            e->mode_->set_value(0, 2);
            e->mode_->set_value(50, 3);
            e->mode_->add_label_text(3, "Three");
            e->colour_->add_flags(ParameterC::kAnimated);
            add_value_key(e->colour_->get_controller(), 0, {0.5f, 0.25f, 1, 1}, AnimKeyC::kSmooth);
            add_value_key(e->colour_->get_controller(), 64, {0, 1, 0.5f, 0.5f}, AnimKeyC::kLinear | AnimKeyC::kSelected);
            if (*name == 'A') {
                e->file_->set_file(0, image);
                e->file_->set_time_offset(0, 30);
                e->file_->set_time_scale(0, 0.5f);
            } else if (*name == 'B') {
                e->file_->add_flags(ParameterC::kAnimated);
                e->file_->set_file(0, image);
                e->file_->set_file(300, other);
                e->file_->set_time_scale(300, 2.0f);
            }
            layer->add_effect(e);
        }
    }
}

}  // namespace

TEST_F(Persistence, WholeSceneReloadsAndSavesTheSameBytes) {
    DemoSceneC scene;
    fill_scene(scene, image, other);
    Owned<DemoSceneC> loaded = round_trip(scene);

    EXPECT_STREQ(loaded->get_name(), "Opening");
    EXPECT_EQ(loaded->get_width(), 800);
    EXPECT_EQ(loaded->get_length(), 8192);
    EXPECT_EQ(loaded->get_grid_a(), 8);
    EXPECT_EQ(loaded->get_grid_b(), 16);
    EXPECT_EQ(loaded->get_view_value(), -7);
    EXPECT_EQ(loaded->get_background(), (RgbaC{0.1f, 0.2f, 0.3f, 0.4f}));
    ASSERT_EQ(loaded->marker_count(), 2);
    EXPECT_EQ(loaded->marker_at(1).value, 2);
    ASSERT_EQ(loaded->layer_count(), 2);
    DemoLayerC* back = loaded->layer_at(1);
    EXPECT_STREQ(back->get_name(), "back");
    EXPECT_EQ(back->get_flags(), 0x15u);
    EXPECT_EQ(back->get_owner(), loaded.get());
    EXPECT_TRUE(back->get_time_span()->is_active(150));
    EXPECT_FALSE(back->get_time_span()->is_active(99));
    // Effects come back in their saved order.
    ASSERT_EQ(back->effect_count(), 3);
    EXPECT_STREQ(back->effect_at(0)->get_name(), "A");
    EXPECT_STREQ(back->effect_at(1)->get_name(), "B");
    EXPECT_STREQ(back->effect_at(2)->get_name(), "C");

    auto* a = static_cast<ProbeEffectC*>(back->effect_at(0));
    auto* b = static_cast<ProbeEffectC*>(back->effect_at(1));
    auto* original_a = static_cast<ProbeEffectC*>(scene.layer_at(1)->effect_at(0));
    EXPECT_EQ(a->get_owner(), back);
    EXPECT_EQ(a->get_flags(), 0x124u);
    EXPECT_EQ(a->get_time_span()->get_offset(), 10);
    EXPECT_EQ(a->amount_->value_at(0), 0.75f);
    EXPECT_EQ(a->mode_->value_at(49), 2);
    EXPECT_EQ(a->mode_->value_at(50), 3);
    EXPECT_STREQ(a->mode_->label_text(2), "Three");
    for (int32_t t : {-10, 0, 33, 100, 199, 200, 250, 400}) {
        EXPECT_EQ(a->position_->value_at(t), original_a->position_->value_at(t)) << t;
        EXPECT_EQ(a->colour_->value_at(t), original_a->colour_->value_at(t)) << t;
    }
    EXPECT_EQ(a->position_->get_controller()->get_after_mode(), 255);
    // The selection flag is editor state and is not saved.
    EXPECT_EQ(a->colour_->get_controller()->key_at(1)->get_flags(), uint32_t(AnimKeyC::kLinear));
    // Static and animated handles come back through the handle numbers.
    EXPECT_EQ(a->file_->get_file(0), image);
    EXPECT_EQ(a->file_->get_time_offset(0), 30);
    EXPECT_EQ(a->file_->get_time_scale(0), 0.5f);
    EXPECT_EQ(a->file_->get_family_filter(), family::kImageImportable);
    EXPECT_EQ(b->file_->get_file(299), image);
    EXPECT_EQ(b->file_->get_file(300), other);
    EXPECT_EQ(b->file_->get_time_scale(300), 2.0f);
}

TEST_F(Persistence, EachClassRoundTripsOnItsOwn) {
    AnimCurveC curve(AnimCurveC::kVector3);
    curve.set_before_mode(3);
    add_value_key(&curve, -5, {1, 2, 3}, AnimKeyC::kSmooth);
    add_value_key(&curve, 40, {-1, 0, 9}, AnimKeyC::kHold);
    round_trip(curve);

    AnimCurveC files_curve(AnimCurveC::kFile);
    auto* k = static_cast<FileRefKeyC*>(files_curve.add_key(7));
    k->set_file(other);
    k->set_time_offset(-3);
    // A key added later takes the handle of the key before it; this one drops it and is
    // stored with the number -1.
    static_cast<FileRefKeyC*>(files_curve.add_key(90))->set_file(nullptr);
    Owned<AnimCurveC> loaded_curve = round_trip(files_curve);
    EXPECT_EQ(static_cast<FileRefKeyC*>(loaded_curve->key_at(0))->get_file(), other);
    EXPECT_EQ(static_cast<FileRefKeyC*>(loaded_curve->key_at(0))->get_time_offset(), -3);
    EXPECT_EQ(static_cast<FileRefKeyC*>(loaded_curve->key_at(1))->get_file(), nullptr);

    TimeSpanC span;
    span.set_offset(-40);
    for (int32_t t : {0, 5, 6}) span.add_key(t);
    round_trip(span);

    IntParamC i(nullptr, "i", 3, 0, 0, true, -4, 4, 2);
    i.add_label_text(-4, "low");
    i.add_label_text(4, "high");
    i.add_label_text(0, std::string(3000, 'x').c_str());  // texts other than names are not cut
    Owned<IntParamC> li = round_trip(i);
    EXPECT_EQ(li->value_at(0), 3);
    EXPECT_EQ(li->get_minimum(), -4);
    EXPECT_EQ(li->get_increment(), 2.0f);
    ASSERT_EQ(li->label_count(), 3);
    EXPECT_EQ(std::string(li->label_text(1)), std::string(3000, 'x'));

    FloatParamC f(nullptr, "f", 0.5f, 0, 0, true, -1, 1, 0.25f);
    f.set_step_count(17);
    Owned<FloatParamC> lf = round_trip(f);
    EXPECT_EQ(lf->get_step_count(), 17);
    EXPECT_EQ(lf->get_increment(), 0.25f);
    EXPECT_EQ(lf->get_maximum(), 1.0f);
    EXPECT_TRUE(lf->get_flags() & ParameterC::kClamped);

    Vector2ParamC v(nullptr, "v", Vec2C{1, 2}, 0, 0, false, Vec2C{0, 0}, Vec2C{5, 5}, 0.5f);
    EXPECT_EQ(round_trip(v)->get_maximum(), (Vec2C{5, 5}));

    ColorParamC c(nullptr, "c", RgbaC{0.25f, 0.5f, 0.75f, 1}, 0, 0, false);
    EXPECT_EQ(round_trip(c)->value_at(0), (RgbaC{0.25f, 0.5f, 0.75f, 1}));

    ProbeEffectC effect;
    effect.set_name(std::string(300, 'n').c_str());
    Owned<ProbeEffectC> le = round_trip(effect);
    // Names are saved as their first 255 characters.
    EXPECT_EQ(std::string(le->get_name()), std::string(255, 'n'));
}

TEST_F(Persistence, UnknownMistypedAndOtherVersionsKeepTheDefaults) {
    // A group whose stored parameters include one the effect does not make (ident 9),
    // one stored under the wrong type (ident 1 is an integer, stored as a float), one
    // of a chunk version nobody checks (ident 2, version 7), and one good float.
    Bytes bytes = craft([&](ChunkWriterC& w) {
        w.start_chunk(0x1000, 1);
        write_name(&w, "Attributes");
        write_uint32(&w, 0x41);
        w.finish_chunk();
        w.start_chunk(0x2009, 1);
        write_int32(&w, 2);
        FloatParamC(nullptr, "stray", 0.5f, 9, 0, false, 0, 0, 0.1f).save(&w);
        w.finish_chunk();
        w.start_chunk(0x2001, 1);
        write_int32(&w, 2);
        FloatParamC(nullptr, "mode", 3.0f, 1, 0, false, 0, 0, 0.1f).save(&w);
        w.finish_chunk();
        w.start_chunk(0x2002, 7);
        write_int32(&w, 5);
        ColorParamC(nullptr, "c", RgbaC{0, 1, 0, 1}, 2, 0, false).save(&w);
        w.finish_chunk();
        w.start_chunk(0x2000, 1);
        write_int32(&w, 2);
        FloatParamC(nullptr, "amount", 0.125f, 0, 0, false, 0, 0, 0.1f).save(&w);
        w.finish_chunk();
    });
    ProbeEffectC effect;
    ASSERT_EQ(load(bytes, *effect.attributes_), 0);
    EXPECT_EQ(effect.attributes_->get_flags(), 0x41u);
    EXPECT_EQ(effect.amount_->value_at(0), 0.125f);
    EXPECT_EQ(effect.mode_->value_at(0), 1);  // the constructor's default
    EXPECT_EQ(effect.mode_->get_maximum(), 3);
    EXPECT_EQ(effect.colour_->value_at(0), (RgbaC{0, 1, 0, 1}));
    EXPECT_EQ(effect.attributes_->param_count(), 4);

    // An effect whose "Transform" chunk is of version 1 keeps the Transform defaults
    // and still reads "Attributes".
    ProbeEffectC source;
    source.position_->set_value(0, Vec2C{9, 9});
    source.amount_->set_value(0, 0.875f);
    bytes = craft([&](ChunkWriterC& w) {
        w.start_chunk(0x1000, 2);
        write_name(&w, "E");
        write_uint32(&w, 0x24);
        source.get_time_span()->save(&w);
        w.finish_chunk();
        w.start_chunk(0x2000, 1);
        source.transform_->save(&w);
        w.finish_chunk();
        w.start_chunk(0x3000, 2);
        source.attributes_->save(&w);
        w.finish_chunk();
    });
    ProbeEffectC loaded;
    ASSERT_EQ(load(bytes, loaded), 0);
    EXPECT_STREQ(loaded.get_name(), "E");
    EXPECT_EQ(loaded.position_->value_at(0), (Vec2C{0, 0}));
    EXPECT_EQ(loaded.amount_->value_at(0), 0.875f);

    // Parameter chunks of a version above 2 are skipped.
    bytes = craft([&](ChunkWriterC& w) {
        w.start_chunk(0x3000, 3);
        for (float x : {0.5f, 1.0f, 0.0f, 1.0f}) write_float32(&w, x);
        w.finish_chunk();
    });
    FloatParamC f(nullptr, "f", 0.25f, 0, 0, false, 0, 1, 0.1f);
    ASSERT_EQ(load(bytes, f), 0);
    EXPECT_EQ(f.value_at(0), 0.25f);
}

TEST_F(Persistence, OlderFormsLoadAsTheyWereWritten) {
    // Time segment: 0x1000 version 1 carries a second word; key records of version 1
    // carry a count of words before the time; a version the loader does not know
    // adds no key.
    Bytes bytes = craft([&](ChunkWriterC& w) {
        w.start_chunk(0x1000, 1);
        write_int32(&w, 250);
        write_int32(&w, 12345);
        w.finish_chunk();
        w.start_chunk(0x2000, 1);
        write_uint8(&w, 1);
        write_uint8(&w, 2);
        write_int32(&w, 111);
        write_int32(&w, 222);
        write_int32(&w, 40);
        write_uint8(&w, 0);
        w.finish_chunk();
        w.start_chunk(0x2000, 2);
        write_uint8(&w, 9);  // a future record
        write_int32(&w, 1);
        w.finish_chunk();
        w.start_chunk(0x2000, 2);
        write_uint8(&w, 2);
        write_int32(&w, 0);
        write_uint8(&w, 0);
        w.finish_chunk();
    });
    TimeSpanC span;
    ASSERT_EQ(load(bytes, span), 0);
    EXPECT_EQ(span.get_offset(), 250);
    ASSERT_EQ(span.key_count(), 2);
    EXPECT_EQ(span.key_at(0)->get_time(), 0);  // sorted after loading
    EXPECT_EQ(span.key_at(1)->get_time(), 40);
    EXPECT_TRUE(span.is_active(260));

    // Value key records: version 1 has the layout of version 2; a record with more
    // channels than the controller fills its channels and skips the rest.
    bytes = craft([&](ChunkWriterC& w) {
        w.start_chunk(0x1000, 1);
        for (uint8_t b : {1, 2, 1, 1}) write_uint8(&w, b);
        w.finish_chunk();
        w.start_chunk(0x2000, 1);
        write_uint8(&w, 1);
        write_uint8(&w, 3);
        for (float x : {6.0f, 7.0f, 8.0f}) write_float32(&w, x);
        write_int32(&w, 20);
        write_uint8(&w, AnimKeyC::kLinear);
        for (int i = 0; i < 5; ++i) write_float32(&w, 0);
        w.finish_chunk();
        w.start_chunk(0x2000, 2);  // a controller accepts version 1 only
        write_uint8(&w, 2);
        w.finish_chunk();
    });
    AnimCurveC curve(AnimCurveC::kFloat);
    ASSERT_EQ(load(bytes, curve), 0);
    ASSERT_EQ(curve.key_count(), 1);
    EXPECT_EQ(curve.key_at(0)->get_time(), 20);
    EXPECT_EQ(curve.evaluate_float(0), 6.0f);

    // File parameter 0x8000 version 1: handle number, the family's second word, then
    // the class filter.
    bytes = craft([&](ChunkWriterC& w) {
        w.start_chunk(0x1000, 1);
        write_uint32(&w, 0x880);
        write_int32(&w, 60);
        w.finish_chunk();
        w.start_chunk(0x8000, 1);
        write_int32(&w, 1);
        write_uint32(&w, 0x2000001);
        write_uint32(&w, 0x1D);
        write_uint32(&w, 2);
        w.finish_chunk();
        w.start_chunk(0x8001, 2);
        write_int32(&w, -5);
        write_float32(&w, 3.0f);
        w.finish_chunk();
    });
    FileParamC fp;
    ASSERT_EQ(load(bytes, fp), 0);
    EXPECT_EQ(fp.get_file(0), other);
    EXPECT_EQ(fp.get_family_filter(), FamilyIdentC(0, 0x2000001));
    EXPECT_EQ(fp.get_class_filter(), ClassIdentC(0x1D, 2));
    FileRefC* handle = nullptr;
    int32_t local = 0;
    fp.get_file_and_time(10, handle, local);
    EXPECT_EQ(local, 15);  // (10 - 5) x 3

    // Markers of version 1 have no value; markers come back sorted by time.
    bytes = craft([&](ChunkWriterC& w) {
        w.start_chunk(0x3000, 1);
        write_name(&w, "late");
        write_int32(&w, 900);
        w.finish_chunk();
        w.start_chunk(0x3000, 2);
        write_name(&w, "early");
        write_int32(&w, 100);
        write_int32(&w, 4);
        w.finish_chunk();
    });
    DemoSceneC scene;
    ASSERT_EQ(load(bytes, scene), 0);
    ASSERT_EQ(scene.marker_count(), 2);
    EXPECT_EQ(scene.marker_at(0).name, "early");
    EXPECT_EQ(scene.marker_at(1).name, "late");
    EXPECT_EQ(scene.marker_at(1).value, 0);
}

TEST_F(Persistence, LayerWithAnEffectThatCannotBeCreated) {
    for (uint32_t second : {0x9ABCDEF0u, 1u}) {  // unknown, and a class that is no effect
        Bytes bytes = craft([&](ChunkWriterC& w) {
            w.start_chunk(0x2000, 1);
            write_uint32(&w, second == 1 ? 0x1D : 0x12345678);
            write_uint32(&w, second);
            write_name(&w, "Lens flare");
            w.finish_chunk();
        });
        DemoLayerC layer;
        EXPECT_EQ(load(bytes, layer), 5);
        EXPECT_EQ(layer.effect_count(), 0);
        ASSERT_EQ(messages.size(), 1u);
        char expect[200];
        std::snprintf(expect, sizeof expect,
                      "Load Layer: Effect Lens flare (0x%08x, 0x%08x)cannot be created. Propably missing DLL.",
                      second == 1 ? 0x1D : 0x12345678, second);
        EXPECT_EQ(messages[0], expect);
    }
}

TEST_F(Persistence, ShortReadsEndTheLoadWithTheReadError) {
    DemoSceneC scene;
    fill_scene(scene, image, other);
    Bytes bytes = save(scene);
    // A document cut short, or with a string length that runs past its chunk: the load
    // reports a failure and nothing reads outside the block.
    for (size_t cut : {bytes.size() - 1, bytes.size() / 2, size_t(40), size_t(27)}) {
        Bytes part(bytes.begin(), bytes.begin() + long(cut));
        DemoSceneC loaded;
        MemChunkReaderC r(&factory);
        ASSERT_EQ(r.open_memory(part.data(), uint32_t(part.size()), kSignature, kSignatureLength), 0);
        int opened = r.enter_chunk();
        EXPECT_NE(opened == 0 ? loaded.load(&r) : opened, 0) << cut;
    }
    // The scene's name length sits right after the three chunk headers and the
    // signature.
    ASSERT_LT(bytes.size(), 0xFFFFu);  // so that the damaged length runs past the end
    Bytes damaged = bytes;
    damaged[14 + 12 + 12] = 0xFF;
    damaged[14 + 12 + 12 + 1] = 0xFF;
    DemoSceneC loaded;
    EXPECT_NE(load(damaged, loaded), 0);
}
