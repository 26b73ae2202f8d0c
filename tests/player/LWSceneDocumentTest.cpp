#include <gtest/gtest.h>
#include <png.h>
#include <sys/wait.h>

#include <array>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "../image/PictureEncoders.h"
#include "PlayerFixtures.h"
#include "demosystem/DemoInterfaceC.h"
#include "demosystem/ImporterChooserC.h"
#include "effects/LWPlayerEffectC.h"
#include "effects/LWSceneItemC.h"
#include "helpers/LwoWriter.h"
#include "helpers/LwsWriter.h"
#include "helpers/TempDir.h"
#include "image/DecodeCache.h"
#include "document/LoadedDocument.h"
#include "model/FileParamC.h"
#include "model/FloatParamC.h"
#include "model/IntParamC.h"
#include "platform/GLHeaders.h"
#include "player/BuiltinClasses.h"
#include "player/DemoPlayerC.h"
#include "support/FileSourceC.h"
#include "ui/MessageBox.h"

// Documents holding a LightWave scene written by the tests, played by the player after
// the scene's files are gone from disk: what the pictures show through the camera, the
// frame mapping and the materials, and how damaged scenes are reported.

using namespace fixtures;
using testing_helpers::LwoModel;
using testing_helpers::LwsWriter;

namespace {

using Rgb = std::array<int, 3>;

// The document is 320 x 240 and the cameras' frames too, so the effect's box fills it.
constexpr int kWidth = 320, kHeight = 240;

// The box the effect scissored its drawing to, read from the back buffer.
struct Shot {
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;
    LWPlayerEffectC::LastDraw drawn;

    Rgb at(float fx, float fy) const {  // fractions of the box, y from the bottom
        const int x = std::min(width - 1, int(fx * float(width)));
        const int y = std::min(height - 1, int(fy * float(height)));
        const uint8_t* p = &rgba[(size_t(y) * size_t(width) + size_t(x)) * 4];
        return {p[0], p[1], p[2]};
    }
    // Pixels where red dominates, and the mean x of those as a fraction of the width.
    int red_count(double* centre_x = nullptr) const {
        int n = 0;
        double sum = 0;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const uint8_t* p = &rgba[(size_t(y) * size_t(width) + size_t(x)) * 4];
                if (p[0] > 60 && p[0] > p[2] + 40 && p[0] > p[1] + 40) {
                    ++n;
                    sum += (x + 0.5) / width;
                }
            }
        if (centre_x) *centre_x = n ? sum / n : -1.0;
        return n;
    }
};

// The text of the first box, for failure messages.
std::string first_text(const std::vector<ui::MessageRecord>& boxes) { return boxes.empty() ? "" : boxes[0].text; }

// Pictures may be taken by the "Image" and the "RGB+A image" importers; as the editor's
// user would, the tests pick the first offered, "Image", for the whole batch.
class FirstImporterC : public ImporterChooserC {
public:
    BaseObjC* create() override { return new FirstImporterC(); }
    void add_line(int32_t, const char*) override {}
    void set_file_name(const char*) override {}
    bool run() override { return true; }
    int32_t chosen_index() override { return 0; }
    bool applies_to_all() override { return true; }
};

bool near(const Rgb& a, const Rgb& b, int tolerance = 24) {
    for (int i = 0; i < 3; ++i)
        if (std::abs(a[i] - b[i]) > tolerance) return false;
    return true;
}

// A surface that shows its colour as it is: no diffuse shading, full luminosity.
testing_helpers::LwoSurface flat(const char* name, float r, float g, float b, float transparency = 0.0f) {
    testing_helpers::LwoSurface s;
    s.name = name;
    s.color[0] = r;
    s.color[1] = g;
    s.color[2] = b;
    s.diffuse = 0.0f;
    s.luminosity = 1.0f;
    s.transparency = transparency;
    return s;
}

// What a test puts on disk before the import, and how it sets up the effect.
struct SceneSetup {
    std::vector<std::pair<std::string, std::string>> files;  // the scene file first
    std::function<void(DemoEffectC*)> effect;
};

// Imports the scene from a folder that is deleted again before the document is
// returned; the effect fills the document, its clear colour blue.
std::vector<uint8_t> scene_document(DemoPlayerC& player, const SceneSetup& setup, LWSceneItemC** imported = nullptr) {
    std::vector<uint8_t> doc;
    std::vector<ui::MessageRecord> boxes;
    ui::ScopedMessageRecorder recorder([&](const ui::MessageRecord& r) { boxes.push_back(r); });
    testing_helpers::TempDir dir;
    for (const auto& [name, bytes] : setup.files) dir.write(name, bytes);
    doc = build_document(player.factory(), [&](DocumentParts& d) {
        d.scene.set_size(kWidth, kHeight);
        d.scene.set_length(100000);
        DemoInterfaceC importer(nullptr, nullptr, &d.files, &player.factory());
        importer.set_document_folder(dir.path().c_str());
        importer.hold(new FirstImporterC());
        importer.begin_session();
        auto* item = new LWSceneItemC();
        ASSERT_TRUE(item->load_file(setup.files.front().first.c_str(), &importer)) << first_text(boxes);
        FileRefC* handle = d.files.add_file(item, 0);
        DemoLayerC* layer = add_layer(d.scene, 0, 0, 100000);
        DemoEffectC* effect = add_effect(player.factory(), layer, LWPlayerEffectC::class_id(), "3d", 0, 0, 100000);
        ASSERT_NE(effect, nullptr);
        effect->set_default_file(0, handle);
        static_cast<Vector2ParamC*>(effect->group_at(0)->param_at(0))->set_value(0, Vec2C{kWidth / 2, kHeight / 2});
        static_cast<ColorParamC*>(effect->group_at(1)->param_at(4))->set_value(0, RgbaC{0, 0, 1, 1});
        if (setup.effect) setup.effect(effect);
        if (imported) *imported = item;
    });
    return doc;
}

// Plays the document at the given local times and reads every frame's box.
struct Played {
    int load_result = -1, run_result = -1;
    size_t boxes_at_load = 0;
    std::vector<Shot> shots;
    std::vector<ui::MessageRecord> boxes;
};
Played play(const std::vector<uint8_t>& doc, const std::vector<int32_t>& times) {
    Played p;
    ui::ScopedMessageRecorder recorder([&](const ui::MessageRecord& r) { p.boxes.push_back(r); });
    DemoPlayerC player;
    player::register_builtin_classes(player.factory());
    if (!player.init(nullptr, false)) return p;
    p.load_result = player.load_document(doc.data(), uint32_t(doc.size()));
    p.boxes_at_load = p.boxes.size();
    if (p.load_result != 0) return p;
    // The first frame comes before the window has its size: it is played twice.
    std::vector<int32_t> clock = times;
    clock.insert(clock.begin(), times.front());
    player.transport().set_frame_clock([clock, n = size_t(0)]() mutable { return n < clock.size() ? clock[n++] : INT32_MAX; });
    auto* effect = static_cast<LWPlayerEffectC*>(player.scene()->layer_at(0)->effect_at(0));
    bool first = true;
    player.set_frame_observer([&](GraphicsDeviceC&, int32_t) {
        if (first) {
            first = false;
            return;
        }
        GLint box[4] = {};
        glGetIntegerv(GL_SCISSOR_BOX, box);
        Shot s;
        s.width = box[2];
        s.height = box[3];
        s.rgba.resize(size_t(s.width) * size_t(s.height) * 4);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadBuffer(GL_BACK);
        glReadPixels(box[0], box[1], s.width, s.height, GL_RGBA, GL_UNSIGNED_BYTE, s.rgba.data());
        s.drawn = effect->last_draw();
        p.shots.push_back(std::move(s));
    });
    p.run_result = player.run();
    return p;
}

// A red cube (edge 1) moving along x from -1.5 at frame 0 to 1.5 at frame 60, a
// distant light behind the cameras, and two cameras five units in front of it: "Front"
// on the axis and "Side" one unit to the right.
std::vector<std::pair<std::string, std::string>> moving_cube(int first, int last) {
    LwoModel cube = testing_helpers::make_cube_model(0.5f);
    cube.surfaces[0] = flat("Red", 0.9f, 0.1f, 0.1f);
    cube.surfaces[0].diffuse = 0.6f;
    cube.surfaces[0].luminosity = 0.3f;
    LwsWriter s;
    s.frames(first, last, 30);
    s.object("cube.lwo").key(LwsWriter::kPosX, 0, -1.5f).key(LwsWriter::kPosX, 2, 1.5f);
    s.light("Sun").light_type = 0;
    LwsWriter::Item& front = s.camera("Front").at(0, 0, -5);
    front.width = kWidth;
    front.height = kHeight;
    LwsWriter::Item& side = s.camera("Side").at(1, 0, -5);
    side.width = kWidth;
    side.height = kHeight;
    return {{"cube.lws", s.str()}, {"cube.lwo", cube.bytes()}};
}

// Where the cube's centre at x appears across a 320-pixel frame seen from five units
// away with the zoom of 3.2.
double expected_x(double x, double camera_x = 0.0) {
    const double half_width = 5.0 * (double(kWidth) / kHeight) / 3.2;
    return 0.5 + (x - camera_x) / (2.0 * half_width);
}

}  // namespace

// The scene plays from the copies the document stores: a lit cube shows where the
// camera sees it, its keyed motion moves it between frames, local time wraps around
// the frame range (0.25 s and 2.25 s both show frame 7.5 of 0 ... 60 at 30 fps), a
// range given backwards plays backwards, and the camera choice is limited to the
// cameras there are.
TEST(LWSceneDocument, CameraMotionAndFrameMappingShowInThePictures) {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    struct Case {
        const char* what;
        int first, last;
        int32_t camera;
        int32_t ticks;  // local time; 2048 ticks a second
        double frame;
        int32_t camera_used;
        double cube_x, camera_x;
        Vec2C scale = {1, 1};
        float aspect = 1.0f;  // given to the projection
    };
    const Case cases[] = {
        {"frame 0", 0, 60, 0, 0, 0.0, 0, -1.5, 0},
        {"frame 30", 0, 60, 0, 2048, 30.0, 0, 0.0, 0},
        {"0.25 s", 0, 60, 0, 512, 7.5, 0, -1.125, 0},
        {"2.25 s wraps to 0.25 s", 0, 60, 0, 4608, 7.5, 0, -1.125, 0},
        {"backwards at 0.25 s", 60, 0, 0, 512, 52.5, 0, 1.125, 0},
        {"second camera", 0, 60, 1, 2048, 30.0, 1, 0.0, 1},
        {"camera beyond the last", 0, 60, 7, 2048, 30.0, 1, 0.0, 1},
        // Half as high: the projection's aspect doubles, so the picture is squeezed
        // rather than showing less of the scene.
        {"scale 1 x 0.5", 0, 60, 0, 0, 0.0, 0, -1.5, 0, {1, 0.5f}, 2.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DemoPlayerC builder;
        player::register_builtin_classes(builder.factory());
        SceneSetup setup{moving_cube(c.first, c.last), [&](DemoEffectC* effect) {
                             static_cast<IntParamC*>(effect->group_at(1)->param_at(0))->set_value(0, c.camera);
                             static_cast<Vector2ParamC*>(effect->group_at(0)->param_at(2))->set_value(0, c.scale);
                         }};
        const Played p = play(scene_document(builder, setup), {c.ticks});
        ASSERT_EQ(p.load_result, 0);
        EXPECT_EQ(p.run_result, 0);
        EXPECT_TRUE(p.boxes.empty()) << first_text(p.boxes);
        ASSERT_EQ(p.shots.size(), 1u);
        const Shot& shot = p.shots[0];
        EXPECT_EQ(shot.width, int(float(kWidth) * c.scale.x));
        EXPECT_EQ(shot.height, int(float(kHeight) * c.scale.y));
        EXPECT_FLOAT_EQ(shot.drawn.aspect, c.aspect);
        EXPECT_DOUBLE_EQ(shot.drawn.frame, c.frame);
        EXPECT_EQ(shot.drawn.camera, c.camera_used);
        double centre = 0;
        EXPECT_GT(shot.red_count(&centre), 500) << "the cube is seen";
        EXPECT_NEAR(centre, expected_x(c.cube_x, c.camera_x), 0.03);
        EXPECT_TRUE(near(shot.at(0.02f, 0.02f), Rgb{0, 0, 255})) << "the clear colour around it";
    }
}

// Choosing the scene fills the camera choice with the scene's cameras and takes the
// scene's backdrop as the clear colour.
TEST(LWSceneDocument, ChoosingTheSceneRefreshesTheCameraChoiceAndClearColour) {
    DemoPlayerC builder;
    player::register_builtin_classes(builder.factory());
    auto files = moving_cube(0, 60);
    LwsWriter s;
    s.backdrop_color[0] = 0.25f;
    s.backdrop_color[1] = 0.5f;
    s.backdrop_color[2] = 0.75f;
    s.object("cube.lwo");
    s.camera("One");
    s.camera("Two");
    s.camera("Three");
    s.current_camera = 2;
    files[0].second = s.str();
    SceneSetup setup{files, [&](DemoEffectC* effect) {
                         auto* camera = static_cast<IntParamC*>(effect->group_at(1)->param_at(0));
                         ASSERT_EQ(camera->label_count(), 3);
                         EXPECT_STREQ(camera->label_text(0), "One");
                         EXPECT_STREQ(camera->label_text(2), "Three");
                         EXPECT_EQ(camera->get_maximum(), 2);
                         EXPECT_EQ(camera->static_value(), 2);
                         const RgbaC c = static_cast<ColorParamC*>(effect->group_at(1)->param_at(4))->static_value();
                         EXPECT_FLOAT_EQ(c.r, 0.25f);
                         EXPECT_FLOAT_EQ(c.g, 0.5f);
                         EXPECT_FLOAT_EQ(c.b, 0.75f);
                         EXPECT_FLOAT_EQ(c.a, 1.0f);
                     }};
    // scene_document sets the clear colour before `effect` runs; choosing the scene
    // again is what refreshes it.
    SceneSetup again{files, [&](DemoEffectC* effect) {
                         FileRefC* handle = static_cast<FileParamC*>(effect->group_at(1)->param_at(5))->get_file(0);
                         effect->set_default_file(0, handle);
                         setup.effect(effect);
                     }};
    scene_document(builder, again);
}

// A half-transparent red square in front of an opaque green one shows both mixed; a
// textured square shows its picture's two halves where its UVs put them.
TEST(LWSceneDocument, TransparentAndTexturedSurfaces) {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    auto camera = [](LwsWriter& s) {
        LwsWriter::Item& c = s.camera("Camera").at(0, 0, -5);
        c.width = kWidth;
        c.height = kHeight;
    };
    {
        LwoModel glass = testing_helpers::make_quad_model(0.5f);
        glass.surfaces[0] = flat("Glass", 1, 0, 0, 0.5f);
        LwoModel wall = testing_helpers::make_quad_model(2.0f, 1.0f);
        wall.surfaces[0] = flat("Wall", 0, 1, 0);
        LwsWriter s;
        s.object("wall.lwo");
        s.object("glass.lwo");
        camera(s);
        DemoPlayerC builder;
        player::register_builtin_classes(builder.factory());
        const Played p = play(
            scene_document(builder, {{{"glass.lws", s.str()}, {"glass.lwo", glass.bytes()}, {"wall.lwo", wall.bytes()}}, nullptr}),
            {0});
        ASSERT_EQ(p.shots.size(), 1u);
        EXPECT_TRUE(near(p.shots[0].at(0.5f, 0.5f), Rgb{128, 128, 0})) << "red glass over green";
        EXPECT_TRUE(near(p.shots[0].at(0.5f, 0.8f), Rgb{0, 255, 0})) << "green beside the glass";
    }
    {
        // Left half red, right half blue, top row first.
        pictures::PngSpec png;
        png.width = png.height = 8;
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) {
                const Rgb c = x < 4 ? Rgb{255, 0, 0} : Rgb{0, 0, 255};
                png.rows.insert(png.rows.end(), c.begin(), c.end());
            }
        const pictures::Bytes picture = pictures::encodePng(png);
        LwoModel board = testing_helpers::make_quad_model(1.0f);
        board.surfaces[0] = flat("Board", 1, 1, 1);
        board.surfaces[0].color_clip = 1;
        board.clips = {"board.png"};
        LwsWriter s;
        s.object("board.lwo");
        camera(s);
        DemoPlayerC builder;
        player::register_builtin_classes(builder.factory());
        const Played p = play(scene_document(builder, {{{"board.lws", s.str()},
                                                        {"board.lwo", board.bytes()},
                                                        {"board.png", std::string(picture.begin(), picture.end())}},
                                                       nullptr}),
                              {0});
        ASSERT_EQ(p.shots.size(), 1u);
        EXPECT_TRUE(p.boxes.empty()) << first_text(p.boxes);
        // The square spans the middle 0.26 ... 0.74 of the width.
        EXPECT_TRUE(near(p.shots[0].at(0.4f, 0.5f), Rgb{255, 0, 0})) << "left half of the picture";
        EXPECT_TRUE(near(p.shots[0].at(0.6f, 0.5f), Rgb{0, 0, 255})) << "right half of the picture";
        EXPECT_TRUE(near(p.shots[0].at(0.1f, 0.5f), Rgb{0, 0, 255})) << "the clear colour beside it";
    }
}

// With the preview's cache on, a version loaded again from the same stored scene files
// shares the scene of the version playing instead of importing it; swapped in, it draws
// the scene with its own textures after the old version and its textures are gone, so
// a changed picture shows although the scene is shared. A changed object is imported
// anew and shows.
TEST(LWSceneDocument, ReloadsShareAnUnchangedSceneAndImportAChangedOne) {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    // A board showing a picture whose left half is `left` and right half `right`.
    auto board_document = [](DemoPlayerC& builder, Rgb left, Rgb right, float size) {
        pictures::PngSpec png;
        png.width = png.height = 8;
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) {
                const Rgb c = x < 4 ? left : right;
                for (int v : c) png.rows.push_back(uint8_t(v));
            }
        const pictures::Bytes picture = pictures::encodePng(png);
        LwoModel board = testing_helpers::make_quad_model(size);
        board.surfaces[0] = flat("Board", 1, 1, 1);
        board.surfaces[0].color_clip = 1;
        board.clips = {"board.png"};
        LwsWriter s;
        s.object("board.lwo");
        LwsWriter::Item& c = s.camera("Camera").at(0, 0, -5);
        c.width = kWidth;
        c.height = kHeight;
        return scene_document(builder, {{{"board.lws", s.str()},
                                         {"board.lwo", board.bytes()},
                                         {"board.png", std::string(picture.begin(), picture.end())}},
                                        nullptr});
    };
    const Rgb red{255, 0, 0}, blue{0, 0, 255};
    DemoPlayerC builder;
    player::register_builtin_classes(builder.factory());
    const std::vector<uint8_t> first = board_document(builder, red, blue, 1.0f);
    const std::vector<uint8_t> other_picture = board_document(builder, blue, red, 1.0f);
    const std::vector<uint8_t> other_object = board_document(builder, red, blue, 0.3f);

    vexcode::DecodeCache::setEnabled(true);
    struct Off {
        ~Off() { vexcode::DecodeCache::setEnabled(false); }
    } off;
    const auto imports = [] { return vexcode::DecodeCache::counts().imports; };
    const auto reused = [] { return vexcode::DecodeCache::counts().reused; };
    std::vector<ui::MessageRecord> boxes;
    ui::ScopedMessageRecorder recorder([&](const ui::MessageRecord& r) { boxes.push_back(r); });
    DemoPlayerC player;
    player::register_builtin_classes(player.factory());
    ASSERT_TRUE(player.init(nullptr, false));
    ASSERT_EQ(player.load_document(first.data(), uint32_t(first.size())), 0);
    EXPECT_EQ(imports(), 1u);
    player.set_clock_source([ms = 0]() mutable { return ms += 10; });

    // After frame 2 the same files again, after 4 another picture, after 6 another object.
    int frame = 0;
    player.set_frame_hook([&](GraphicsDeviceC& d) {
        if (frame != 2 && frame != 4 && frame != 6) return;
        const std::vector<uint8_t>& bytes = frame == 2 ? first : frame == 4 ? other_picture : other_object;
        LoadedDocument next = load_document_memory(player.factory(), bytes.data(), bytes.size());
        ASSERT_TRUE(next.loaded());
        EXPECT_EQ(imports(), frame == 6 ? 2u : 1u) << "after frame " << frame;
        EXPECT_EQ(reused(), frame == 2 ? 1u : 2u) << "after frame " << frame;
        EXPECT_TRUE(player.swap_document(next, d));
    });
    std::vector<Shot> shots;
    player.set_frame_observer([&](GraphicsDeviceC& d, int32_t) {
        GLint box[4] = {};
        glGetIntegerv(GL_SCISSOR_BOX, box);
        Shot s;
        s.width = box[2];
        s.height = box[3];
        s.rgba.resize(size_t(s.width) * size_t(s.height) * 4);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadBuffer(GL_BACK);
        glReadPixels(box[0], box[1], s.width, s.height, GL_RGBA, GL_UNSIGNED_BYTE, s.rgba.data());
        shots.push_back(std::move(s));
        if (++frame == 8) d.get_window()->post({platform::WindowMessageKind::kStop});
    });
    EXPECT_EQ(player.run(), 0);
    EXPECT_TRUE(boxes.empty()) << first_text(boxes);
    ASSERT_EQ(shots.size(), 8u);
    // Two frames of each version (the very first drawn before the window has its size).
    // The board spans the middle 0.26 ... 0.74 of the width, the small one 0.43 ... 0.57;
    // the clear colour is blue.
    for (size_t i = 1; i < shots.size(); ++i) {
        const size_t version = i / 2;
        const Rgb left = version == 2 ? blue : red, right = version == 2 ? red : blue;
        EXPECT_TRUE(near(shots[i].at(0.45f, 0.5f), left)) << "frame " << i + 1;
        EXPECT_TRUE(near(shots[i].at(0.55f, 0.5f), right)) << "frame " << i + 1;
        EXPECT_TRUE(near(shots[i].at(0.35f, 0.5f), version == 3 ? blue : left)) << "frame " << i + 1;
    }
}

// A scene file that is missing gives the box and no item; a document whose stored
// object is damaged shows the box, then the loader's, and its load fails with 5; a
// scene that fails while drawing shows the box once, is dropped, and the demo goes on:
// later frames draw nothing and show no further box.
TEST(LWSceneDocument, MissingOrDamagedScenesFailWithTheBoxAndOneThatCannotDrawIsDropped) {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    {
        std::vector<ui::MessageRecord> boxes;
        ui::ScopedMessageRecorder recorder([&](const ui::MessageRecord& r) { boxes.push_back(r); });
        testing_helpers::TempDir dir;
        DemoInterfaceC importer(nullptr, nullptr, nullptr, nullptr);
        importer.set_document_folder(dir.path().c_str());
        LWSceneItemC item;
        EXPECT_FALSE(item.load_file("missing.lws", &importer));
        EXPECT_EQ(item.scene(), nullptr);
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].caption, "Ombrix 3D Error");
        EXPECT_EQ(boxes[0].text.rfind("Exception thrown in source module:\n", 0), 0u) << boxes[0].text;
    }
    {
        DemoPlayerC builder;
        player::register_builtin_classes(builder.factory());
        SceneSetup setup{moving_cube(0, 60), nullptr};
        LWSceneItemC* item = nullptr;
        std::vector<uint8_t> doc;
        {
            // The stored object is replaced by bytes that are no object.
            testing_helpers::TempDir dir;
            for (const auto& [name, bytes] : setup.files) dir.write(name, bytes);
            doc = build_document(builder.factory(), [&](DocumentParts& d) {
                d.scene.set_size(kWidth, kHeight);
                d.scene.set_length(100000);
                DemoInterfaceC importer(nullptr, nullptr, &d.files, &builder.factory());
                importer.set_document_folder(dir.path().c_str());
                item = new LWSceneItemC();
                ASSERT_TRUE(item->load_file("cube.lws", &importer));
                item->file_source()->add_to_cache("cube.lwo", "FORM\0\0\0\4LWO2", 12);
                FileRefC* handle = d.files.add_file(item, 0);
                DemoLayerC* layer = add_layer(d.scene, 0, 0, 100000);
                add_effect(builder.factory(), layer, LWPlayerEffectC::class_id(), "3d", 0, 0, 100000)
                    ->set_default_file(0, handle);
            });
        }
        const Played p = play(doc, {0, 100});
        EXPECT_EQ(p.load_result, 5) << "the damaged item fails the load as any other would";
        // The scene's own box, then the loader's.
        ASSERT_EQ(p.boxes.size(), 2u) << first_text(p.boxes);
        EXPECT_EQ(p.boxes[0].caption, "Ombrix 3D Error");
        EXPECT_EQ(p.boxes[1].caption, "Load Error");
        EXPECT_EQ(p.boxes[1].text.rfind("Loading file failed.\n\n", 0), 0u) << p.boxes[1].text;
        EXPECT_TRUE(p.shots.empty());
    }
    {
        // A camera frame 0 pixels wide cannot be projected.
        LwsWriter s;
        s.object("cube.lwo");
        s.camera("Flat").at(0, 0, -5).width = 0;
        DemoPlayerC builder;
        player::register_builtin_classes(builder.factory());
        LwoModel cube = testing_helpers::make_cube_model(0.5f);
        std::vector<uint8_t> doc =
            scene_document(builder, {{{"flat.lws", s.str()}, {"cube.lwo", cube.bytes()}}, nullptr});
        const Played p = play(doc, {0, 100, 200});
        EXPECT_EQ(p.load_result, 0);
        EXPECT_EQ(p.boxes_at_load, 0u) << first_text(p.boxes);
        EXPECT_EQ(p.run_result, 0);
        ASSERT_EQ(p.boxes.size(), 1u) << "one box, at the first frame";
        EXPECT_EQ(p.boxes[0].caption, "Ombrix 3D Error");
        ASSERT_EQ(p.shots.size(), 3u);
        for (const Shot& shot : p.shots) EXPECT_EQ(shot.drawn.frame, -1.0);
    }
}

// The tool renders a document holding a scene from the files it stores, and inspect
// lists what the scene holds and which files the document carries for it.
TEST(LWSceneDocument, RenderAndInspectShowTheStoredScene) {
    testing_helpers::TempDir dir;
    {
        DemoPlayerC builder;
        player::register_builtin_classes(builder.factory());
        const std::vector<uint8_t> doc = scene_document(builder, {moving_cube(0, 60), nullptr});
        dir.write("demo.dmo", std::string(doc.begin(), doc.end()));
    }
    auto run = [&](const std::string& args, std::string& out) {
        const std::string line = "cd '" + dir.path() + "' && '" + VELKARAM_TOOL + "' " + args + " >out.txt 2>err.txt";
        const int status = std::system(line.c_str());
        out = testing_helpers::read_file(dir.file("out.txt"));
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };
    std::string out;
    ASSERT_EQ(run("render demo.dmo --out frames --fps 1 --frames 2", out), 0)
        << testing_helpers::read_file(dir.file("err.txt"));
    // Frame 0 at 0 s shows the cube at x = -1.5, frame 1 at 1 s (frame 30) at 0.
    const double expected[2] = {expected_x(-1.5), expected_x(0.0)};
    for (int i = 0; i < 2; ++i) {
        png_image image{};
        image.version = PNG_IMAGE_VERSION;
        const std::string path = dir.file("frames/frame_0000" + std::to_string(i) + ".png");
        ASSERT_TRUE(png_image_begin_read_from_file(&image, path.c_str())) << path;
        image.format = PNG_FORMAT_RGBA;
        Shot shot;
        shot.width = int(image.width);
        shot.height = int(image.height);
        shot.rgba.resize(PNG_IMAGE_SIZE(image));
        ASSERT_TRUE(png_image_finish_read(&image, nullptr, shot.rgba.data(), 0, nullptr));
        ASSERT_EQ(shot.width, kWidth);
        double centre = 0;
        EXPECT_GT(shot.red_count(&centre), 500) << "frame " << i;
        EXPECT_NEAR(centre, expected[i], 0.03) << "frame " << i;
    }

    ASSERT_EQ(run("inspect demo.dmo", out), 0);
    for (const char* line : {"#0 lightwave frames 0 to 60 at 30 fps\n", "#0 objects 1: \"cube\"\n",
                             "#0 cameras 2: \"Front\", \"Side\"\n", "#0 lights 1: \"Sun\"\n", "#0 bones 0\n",
                             "#0 stored files 2\n", "#0   \"cube.lws\" "})
        EXPECT_NE(out.find(line), std::string::npos) << line << "\n" << out;
    ASSERT_EQ(run("inspect --json demo.dmo", out), 0);
    EXPECT_NE(out.find("\"lightwave\": {\"imported\": true"), std::string::npos) << out;
}
