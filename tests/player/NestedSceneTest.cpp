#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "PlayerFixtures.h"
#include "demosystem/FileRefC.h"
#include "model/FileParamC.h"
#include "model/FloatParamC.h"
#include "model/ParamGroupC.h"
#include "model/SceneEffectC.h"
#include "model/SceneItemC.h"
#include "model/SceneToImageC.h"
#include "model/SharedBufferC.h"
#include "platform/GLHeaders.h"
#include "player/BuiltinClasses.h"
#include "player/DemoPlayerC.h"
#include "ui/MessageBox.h"

using namespace fixtures;

namespace {

const ClassIdentC kQuadEffect(0x54524143, 0x45000010);

// An effect that shows an image item the way image effects do: it brings the item to
// its local time, binds the texture and draws it over a box of the layout.
class ImageQuadC : public DemoEffectC {
public:
    ImageQuadC() {
        group_ = new ParamGroupC(this, "Attributes", 1);
        image_ = group_->add(new FileParamC(group_, "Image", FamilyIdentC(), ClassIdentC(), 0, 8, true));
    }
    explicit ImageQuadC(EditableObjC* master) : DemoEffectC(master) {}
    ~ImageQuadC() override {
        if (!is_restore_copy()) group_->release();
    }
    BaseObjC* create() override { return new ImageQuadC(); }
    EditableObjC* create_restore_copy(EditableObjC* master) override { return new ImageQuadC(master); }
    int save(ChunkWriterC* writer) override { return save_with_groups(writer, 2); }
    int load(ChunkReaderC* reader) override { return load_with_groups(reader, 2); }
    int group_count() override { return 1; }
    ParamGroupBaseC* group_at(int index) override { return index == 0 ? group_ : nullptr; }
    ClassIdentC get_class_ident() override { return kQuadEffect; }
    const char* get_class_name() override { return "Image quad"; }
    void set_default_file(int32_t time, FileRefC* handle) override { image_->set_file(time, handle); }
    ParameterC* get_default_param(int32_t) override { return nullptr; }
    int32_t hit_test(const Vec2C&) override { return 0; }
    void get_bounding_box(Box2C& box) override { box = box_; }
    Affine2C get_transform() override { return Affine2C(); }
    void draw(int32_t t) override {
        FileRefC* handle = nullptr;
        int32_t local = 0;
        image_->get_file_and_time(t, handle, local);
        auto* item = handle ? dynamic_cast<ImageItemC*>(handle->get_item()) : nullptr;
        if (!item || !demo_interface()) return;
        item->evaluate(local);
        auto* device = demo_interface()->get_device_set()->find_by_family(family::kGraphicsDevice);
        auto* viewport = static_cast<GraphicsViewportC*>(device->query_interface(family::kViewport));
        viewport->set_ortho(box_, box_.minimum.x, box_.maximum.x, box_.maximum.y, box_.minimum.y, -1, 1);
        glEnable(GL_TEXTURE_2D);
        item->bind_texture(device, ImageItemC::kBindClamp | ImageItemC::kBindLinear);
        glColor3f(1, 1, 1);
        glBegin(GL_QUADS);
        glTexCoord2f(0, 0), glVertex2f(box_.minimum.x, box_.minimum.y);
        glTexCoord2f(1, 0), glVertex2f(box_.maximum.x, box_.minimum.y);
        glTexCoord2f(1, 1), glVertex2f(box_.maximum.x, box_.maximum.y);
        glTexCoord2f(0, 1), glVertex2f(box_.minimum.x, box_.maximum.y);
        glEnd();
        glDisable(GL_TEXTURE_2D);
    }
    static inline Box2C box_{0, 0, 80, 120};

private:
    ParamGroupC* group_ = nullptr;
    FileParamC* image_ = nullptr;
};

PluginClass::ClassDescC& image_quad_desc() {
    static const PluginClass::ClassInfo info = {PluginClass::create_instance<ImageQuadC>, PluginClass::kKindEffect,
                                                {kQuadEffect.first, kQuadEffect.second}, {0, 0x1000000},
                                                "Image quad", "", "", "", "", "", nullptr, nullptr, 0};
    static PluginClass::StaticClassDescC d(info);
    return d;
}

std::array<int, 3> pixel_at(int x, int y) {
    uint8_t p[4] = {};
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadBuffer(GL_BACK);
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
    return {p[0], p[1], p[2]};
}

::testing::AssertionResult is_colour(const std::array<int, 3>& p, int r, int g, int b) {
    if (std::abs(p[0] - r) <= 3 && std::abs(p[1] - g) <= 3 && std::abs(p[2] - b) <= 3)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "pixel (" << p[0] << ", " << p[1] << ", " << p[2] << "), wanted (" << r
                                         << ", " << g << ", " << b << ")";
}

constexpr std::array<int, 3> kBlue{0, 0, 255}, kGreen{0, 255, 0}, kRed{255, 0, 0}, kWhite{255, 255, 255};
RgbaC rgba(const std::array<int, 3>& c) { return RgbaC(c[0] / 255.0f, c[1] / 255.0f, c[2] / 255.0f, 1); }

// A "Scene" item with an empty scene of that size, background and length, added to
// the file list.
SceneItemC* add_scene(DocumentParts& d, int w, int h, const std::array<int, 3>& background, FileRefC** handle,
                      int32_t length = 4000) {
    auto* item = new SceneItemC();
    item->get_scene()->set_size(w, h);
    item->get_scene()->set_length(length);
    item->get_scene()->set_background(rgba(background));
    *handle = d.files.add_file(item, 0);
    return item;
}

// A "Scene Effect" showing the handle's scene centred at `centre`, scaled.
SceneEffectC* add_scene_effect(ClassFactoryC& factory, DemoSceneC& scene, FileRefC* handle, Vec2C centre, Vec2C scale,
                               int32_t clear = 1) {
    DemoLayerC* layer = add_layer(scene, 0, 0, 4000);
    auto* effect = static_cast<SceneEffectC*>(add_effect(factory, layer, SceneEffectC::class_id(), "scene", 0, 0, 4000));
    static_cast<Vector2ParamC*>(effect->group_at(0)->param_at(0))->set_value(0, centre);
    static_cast<Vector2ParamC*>(effect->group_at(0)->param_at(1))->set_value(0, scale);
    effect->set_default_file(0, handle);
    static_cast<IntParamC*>(effect->group_at(1)->param_at(1))->set_value(0, clear);
    return effect;
}

class NestedSceneTest : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        ui::set_message_recorder([this](const ui::MessageRecord& r) { boxes.push_back(r); });
        player = std::make_unique<DemoPlayerC>();
        player::register_builtin_classes(player->factory());
        player->register_class(&image_quad_desc());
        player->load_plugins(kExamplePlugins.c_str());
        ASSERT_TRUE(player->init(nullptr, false));
    }
    void TearDown() override {
        player.reset();
        ui::set_message_recorder(nullptr);
    }
    // Saves the document `fill` makes, loads it into the player and plays one frame at
    // `time`, handing the frame to `check` before it is presented.
    void play_one(const std::function<void(DocumentParts&)>& fill, const std::function<void()>& check,
                  int32_t time = 0) {
        std::vector<uint8_t> doc = build_document(player->factory(), fill);
        ASSERT_EQ(player->load_document(doc.data(), uint32_t(doc.size())), 0)
            << (boxes.empty() ? "" : boxes.back().text);
        player->transport().set_frame_clock([time, n = 0]() mutable { return n++ == 0 ? time : INT32_MAX; });
        int frames = 0;
        player->set_frame_observer([&](GraphicsDeviceC&, int32_t) {
            ++frames;
            check();
        });
        EXPECT_EQ(player->run(), 0);
        EXPECT_EQ(frames, 1);
    }

    std::unique_ptr<DemoPlayerC> player;
    std::vector<ui::MessageRecord> boxes;
};

}  // namespace

// The registry after init: the four scene classes after everything else, in order,
// once however often init runs.
TEST_F(NestedSceneTest, SceneClassesAreRegisteredLastInOrderOnce) {
    ASSERT_TRUE(player->init(nullptr, false));
    ClassFactoryC& f = player->factory();
    const int n = f.get_classdesc_count();
    ASSERT_GE(n, 4);
    const char* names[4] = {"Scene Effect", "Scene", "Scene to Image", "Shared Buffer"};
    for (int i = 0; i < 4; ++i) EXPECT_STREQ(f.get_classdesc(n - 4 + i)->get_name(), names[i]);
    EXPECT_EQ(f.get_classdesc(n - 3)->class_kind(), 5);
    EXPECT_STREQ(f.get_classdesc(n - 4)->help_page(), "int://SceneEffect.html");
}

// The child fills the effect's box: its background inside when "Clear Layout" is on,
// the parent's background inside when it is off, the parent's outside either way.
TEST_F(NestedSceneTest, SceneEffectDrawsTheChildInsideItsBox) {
    for (int clear : {1, 0}) {
        SCOPED_TRACE(clear ? "Clear Layout on" : "Clear Layout off");
        play_one(
            [&](DocumentParts& d) {
                d.scene.set_size(160, 120);
                d.scene.set_background(rgba(kBlue));
                FileRefC* child;
                add_scene(d, 100, 100, kGreen, &child);
                // 40 x 40 around (80, 60): pixels 60 to 100 across, 40 to 80 up.
                add_scene_effect(player->factory(), d.scene, child, Vec2C{80, 60}, Vec2C{0.4f, 0.4f}, clear);
            },
            [&] {
                const auto inside = clear ? kGreen : kBlue;
                for (auto [x, y] : {std::pair{80, 60}, {62, 42}, {97, 77}})
                    EXPECT_TRUE(is_colour(pixel_at(x, y), inside[0], inside[1], inside[2])) << x << ", " << y;
                for (auto [x, y] : {std::pair{57, 60}, {80, 83}, {103, 60}, {80, 37}, {5, 5}})
                    EXPECT_TRUE(is_colour(pixel_at(x, y), 0, 0, 255)) << x << ", " << y;
            });
        player->init(nullptr, false);
    }
}

// Three scenes inside one another, saved, loaded and drawn: each inner box shows the
// next scene's background.
TEST_F(NestedSceneTest, ScenesSeveralLevelsDeepSaveLoadAndRender) {
    play_one(
        [&](DocumentParts& d) {
            d.scene.set_size(160, 120);
            d.scene.set_background(rgba(kBlue));
            FileRefC *a, *b, *c;
            SceneItemC* scene_a = add_scene(d, 160, 120, kGreen, &a);
            SceneItemC* scene_b = add_scene(d, 160, 120, kRed, &b);
            add_scene(d, 160, 120, kWhite, &c);
            // Each level shows the next at half size in its middle.
            add_scene_effect(player->factory(), d.scene, a, Vec2C{80, 60}, Vec2C{0.5f, 0.5f});
            add_scene_effect(player->factory(), *scene_a->get_scene(), b, Vec2C{80, 60}, Vec2C{0.5f, 0.5f});
            add_scene_effect(player->factory(), *scene_b->get_scene(), c, Vec2C{80, 60}, Vec2C{0.5f, 0.5f});
        },
        [&] {
            EXPECT_TRUE(is_colour(pixel_at(80, 60), 255, 255, 255));
            EXPECT_TRUE(is_colour(pixel_at(65, 60), 255, 0, 0));
            EXPECT_TRUE(is_colour(pixel_at(50, 60), 0, 255, 0));
            EXPECT_TRUE(is_colour(pixel_at(20, 60), 0, 0, 255));
            // What was loaded holds the items with their scenes and references.
            FileRefListC* files = player->file_list();
            auto* a = dynamic_cast<SceneItemC*>(files->get_file(0)->get_item());
            ASSERT_NE(a, nullptr);
            EXPECT_STREQ(a->get_info(), "160 x 120, 1 layers");
            ASSERT_EQ(a->get_reference_count(), 1);
            EXPECT_EQ(a->get_reference(0), files->get_file(1));
        });
}

// A scene that shows itself, directly or through another, is drawn to a fixed depth
// and the frame ends.
TEST_F(NestedSceneTest, ASceneThatContainsItselfEndsAtAFixedDepth) {
    for (bool through_another : {false, true}) {
        SCOPED_TRACE(through_another ? "through another scene" : "directly");
        play_one(
            [&](DocumentParts& d) {
                d.scene.set_size(160, 120);
                d.scene.set_background(rgba(kBlue));
                FileRefC *a, *b;
                SceneItemC* scene_a = add_scene(d, 160, 120, kGreen, &a);
                SceneItemC* scene_b = add_scene(d, 160, 120, kRed, &b);
                add_scene_effect(player->factory(), d.scene, a, Vec2C{80, 60}, Vec2C{0.9f, 0.9f});
                add_scene_effect(player->factory(), *scene_a->get_scene(), through_another ? b : a, Vec2C{80, 60},
                                 Vec2C{0.9f, 0.9f});
                add_scene_effect(player->factory(), *scene_b->get_scene(), a, Vec2C{80, 60}, Vec2C{0.9f, 0.9f});
            },
            [&] { EXPECT_TRUE(is_colour(pixel_at(5, 5), 0, 0, 255)); });
        player->init(nullptr, false);
    }
}

// A "Scene to Image" item used as a texture shows its scene, which it renders once
// per distinct time into a buffer of the nearest powers of two.
TEST_F(NestedSceneTest, SceneToImageShowsTheChildAsATextureAndRendersOncePerTime) {
    for (bool shared : {false, true}) {
        SCOPED_TRACE(shared ? "shared buffer" : "own buffer");
        SceneToImageC* image = nullptr;
        play_one(
            [&](DocumentParts& d) {
                d.scene.set_size(160, 120);
                d.scene.set_background(rgba(kBlue));
                FileRefC *child, *square;
                SceneItemC* scene = add_scene(d, 100, 60, kRed, &child);
                add_scene(d, 10, 10, kGreen, &square);
                // A green square in the middle of the child's left half.
                add_scene_effect(player->factory(), *scene->get_scene(), square, Vec2C{25, 30}, Vec2C{2, 2});
                auto* item = new SceneToImageC();
                item->set_scene(child);
                if (shared) {
                    auto* buffer = new SharedBufferC();
                    buffer->set_size(64, 32);
                    item->set_shared_buffer(d.files.add_file(buffer, 0));
                }
                FileRefC* handle = d.files.add_file(item, 0);
                DemoLayerC* layer = add_layer(d.scene, 0, 0, 4000);
                add_effect(player->factory(), layer, kQuadEffect, "quad", 0, 0, 4000)->set_default_file(0, handle);
            },
            [&] {
                FileRefListC* files = player->file_list();
                for (int32_t i = 0; i < files->get_file_count() && !image; ++i)
                    image = dynamic_cast<SceneToImageC*>(files->get_file(i)->get_item());
                ASSERT_NE(image, nullptr);
                EXPECT_EQ(image->render_count(), 1);
                image->evaluate(100);
                EXPECT_EQ(image->render_count(), 1) << "asked again for the same time";
                image->evaluate(101);
                EXPECT_EQ(image->render_count(), 2) << "another time";
                image->evaluate(100);
                EXPECT_EQ(image->render_count(), 3) << "back to the first time";
                // The quad covers the left half of the window with the child: its
                // square, its background, and the parent's blue to the right.
                EXPECT_TRUE(is_colour(pixel_at(20, 60), 0, 255, 0));
                EXPECT_TRUE(is_colour(pixel_at(60, 60), 255, 0, 0));
                EXPECT_TRUE(is_colour(pixel_at(120, 60), 0, 0, 255));
                auto buffer_size = [](GraphicsBufferC* buffer) {
                    auto* v = static_cast<GraphicsViewportC*>(buffer->query_interface(family::kViewport));
                    return std::pair{v->get_width(), v->get_height()};
                };
                if (!shared) {
                    EXPECT_EQ(buffer_size(image->own_buffer()), std::pair(128, 64));
                    // Setting the flag brings the buffer up to a scene that has grown.
                    auto* scene = dynamic_cast<SceneItemC*>(image->scene_handle()->get_item());
                    scene->get_scene()->set_size(200, 100);
                    image->set_flag(true);
                    EXPECT_EQ(buffer_size(image->own_buffer()), std::pair(256, 128));
                } else {
                    // A new size drops the buffer; setting the flag makes it again.
                    auto* buffer = dynamic_cast<SharedBufferC*>(image->buffer_handle()->get_item());
                    buffer->set_size(32, 16);
                    EXPECT_EQ(buffer->get_buffer(), nullptr);
                    buffer->set_flag(true);
                    ASSERT_NE(buffer->get_buffer(), nullptr);
                    EXPECT_EQ(buffer_size(buffer->get_buffer()), std::pair(32, 16));
                }
            },
            100);
        ASSERT_NE(image, nullptr);
        image = nullptr;
        player->init(nullptr, false);
    }
}

// The glow as the player runs it from a document: registered among the built-ins,
// initialised with the device's context and drawn over what the layers below drew
// (here a white child scene in a 20 x 20 box on black).
TEST_F(NestedSceneTest, GlowFromADocumentBrightensAroundWhatIsBelowIt) {
    play_one(
        [&](DocumentParts& d) {
            d.scene.set_size(160, 120);
            d.scene.set_background(RgbaC(0, 0, 0, 1));
            DemoLayerC* top = add_layer(d.scene, 0, 0, 4000);
            DemoEffectC* glow = add_effect(player->factory(), top, ClassIdentC(0xDE45EEC9, 0x456F4714), "glow", 0, 0, 4000);
            ASSERT_NE(glow, nullptr);
            static_cast<Vector2ParamC*>(glow->group_at(0)->param_at(0))->set_value(0, Vec2C{80, 60});
            static_cast<FloatParamC*>(glow->group_at(1)->param_at(4))->set_value(0, 10.0f);
            static_cast<IntParamC*>(glow->group_at(1)->param_at(5))->set_value(0, 7);
            FileRefC* white;
            add_scene(d, 10, 10, kWhite, &white);
            add_scene_effect(player->factory(), d.scene, white, Vec2C{80, 60}, Vec2C{2, 2});
        },
        [&] {
            EXPECT_TRUE(is_colour(pixel_at(80, 60), 255, 255, 255));
            EXPECT_GT(pixel_at(93, 60)[0], 0) << "beside the square";
            EXPECT_TRUE(is_colour(pixel_at(20, 60), 0, 0, 0)) << "beyond the glow's reach";
        });
}
