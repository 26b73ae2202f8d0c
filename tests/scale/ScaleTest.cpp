#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "../gldevice/GLTestSupport.h"
#include "archive/ArchiveC.h"
#include "demosystem/ClassFactoryC.h"
#include "engine/Bone.h"
#include "engine/Camera.h"
#include "engine/MeshStdLW.h"
#include "engine/Scene.h"
#include "engine/SceneNode.h"
#include "effects/ZoomImagesC.h"
#include "helpers/TempDir.h"
#include "model/DemoEffectC.h"
#include "model/DemoLayerC.h"
#include "model/DemoSceneC.h"
#include "model/SceneClasses.h"
#include "platform/GLHeaders.h"
#include "player/BuiltinClasses.h"
#include "player/DemoPlayerC.h"
#include "scalegen/ScaleShapes.h"
#include "support/FileSourceC.h"
#include "velkaram/Description.h"

// Each hostile shape at its unit size (small enough for the sanitizers): what it makes
// is right, not merely made. How the cost grows with the size is the scale benchmark's
// business.

namespace {

using vexcode::Scene;
using vexcode::SceneNode;

// The shape's scene imported from memory, as a document's stored files are.
std::unique_ptr<Scene> import(const scale::Files& files) {
    vexcode::FileSourceC source;
    source.set_mode(vexcode::FileSourceC::kCacheOnly);
    for (const auto& [name, bytes] : files) source.add_to_cache(name.c_str(), bytes.data(), int32_t(bytes.size()));
    auto scene = std::make_unique<Scene>(nullptr);
    scene->import(files.front().first.c_str(), source, "");
    return scene;
}

// One frame through the scene's camera into a 64 x 48 window; the pixel in the middle.
std::array<uint8_t, 4> middle_after_frame(Scene& scene) {
    gltest::DevicePtr device = gltest::open_windowed(64, 48);
    if (!device) return {0, 0, 0, 0};
    device->activate();
    glViewport(0, 0, 64, 48);
    glDisable(GL_SCISSOR_TEST);
    vexcode::HMatrix p;
    scene.camera(scene.currentCamera())->projection(p, 0.0f);
    glMatrixMode(GL_PROJECTION);
    glLoadMatrixf(p.m);
    scene.render(0.0f);
    return gltest::read_pixel(32, 24);
}

bool have_display() { return gltest::open_windowed(8, 8) != nullptr; }

}  // namespace

// The cube hangs under the last null: 600 levels deep or one. Either way the camera
// aimed at it from the same null sees it in the middle of the frame, and the cube sits
// where the nulls' steps add up to.
TEST(ScaleShapes, DeepAndWideScenesPlaceAndShowTheCubeUnderTheLastNull) {
    for (const char* shape : {"deep-scene", "wide-scene"}) {
        SCOPED_TRACE(shape);
        const int count = scale::find_shape(shape)->unit;
        std::unique_ptr<Scene> scene = import(scale::make(shape, count));
        ASSERT_EQ(scene->meshCount(), count + 1);
        SceneNode* cube = scene->node(SceneNode::kMesh, 0);
        int depth = 0;
        for (SceneNode* n = cube; n->parent; n = n->parent) ++depth;
        EXPECT_EQ(depth, std::string(shape) == "deep-scene" ? count + 1 : 2);
        const float x = scene->worldMatrix(cube, 0.0f).m[12];
        EXPECT_NEAR(x, std::string(shape) == "deep-scene" ? 0.01f * float(count) : 0.0f, 1e-3f);
        if (!have_display()) continue;
        const auto middle = middle_after_frame(*scene);
        EXPECT_GT(middle[0], 40) << "the cube in the middle of the frame";
    }
}

// All triangles of a smoothed cone share its apex: there they make one normal, along
// the axis, and every rim point keeps normals of its own two triangles.
TEST(ScaleShapes, TrianglesSharingOnePointGetOneSmoothNormalThere) {
    const int count = scale::find_shape("shared-point")->unit;
    std::unique_ptr<Scene> scene = import(scale::make("shared-point", count));
    ASSERT_EQ(scene->meshCount(), 1);
    const vexcode::MeshStdLW& mesh = *scene->mesh(0);
    ASSERT_EQ(mesh.triangles.count(), count);
    std::set<int32_t> at_apex;
    for (const auto& t : mesh.triangles)
        for (int k = 0; k < 3; ++k)
            if (t.point[k] == 0) at_apex.insert(t.normal[k]);
    ASSERT_EQ(at_apex.size(), 1u);
    const vexcode::Point3& n = mesh.normals[*at_apex.begin()];
    EXPECT_NEAR(std::fabs(n.z), 1.0f, 1e-4f);
    // The rim's normals lean outwards, each shared by the two triangles at its point.
    EXPECT_EQ(mesh.normals.count(), 1 + count);
}

// An object of many layers, each an item: every item finds its own layer and name.
TEST(ScaleShapes, EveryLayerOfABigObjectBecomesItsItem) {
    const int count = scale::find_shape("many-layers")->unit;
    std::unique_ptr<Scene> scene = import(scale::make("many-layers", count));
    ASSERT_EQ(scene->meshCount(), count);
    for (int i = 0; i < count; i += count / 4) {
        const vexcode::MeshStdLW& mesh = *scene->mesh(i);
        ASSERT_EQ(mesh.points.count(), 3) << i;
        EXPECT_NEAR(mesh.points[0].x, 0.001f * float(i), 1e-5f) << i;
    }
}

// A chain of bones each under the one before: all of them are made and the frame,
// which updates them parent first, is drawn.
TEST(ScaleShapes, ABoneChainIsMadeAndDrawn) {
    const int count = scale::find_shape("bone-chain")->unit;
    std::unique_ptr<Scene> scene = import(scale::make("bone-chain", count));
    ASSERT_EQ(scene->boneCount(), count);
    SceneNode* last = scene->node(SceneNode::kBone, count - 1);
    int depth = 0;
    for (SceneNode* n = last; n->parent; n = n->parent) ++depth;
    EXPECT_EQ(depth, count + 1) << "the bones, then the cube";
    if (!have_display()) return;
    const auto middle = middle_after_frame(*scene);
    EXPECT_GT(middle[0], 40) << "the cube in the middle of the frame";
}

// A description of many markers, layers, effects and keys builds a document that
// loads with all of them in their order.
TEST(ScaleShapes, ABigDocumentBuildsAndLoads) {
    // A fifth of its unit: the unit takes seconds under the sanitizers.
    const int count = scale::find_shape("big-document")->unit / 5;
    const scale::Files files = scale::make("big-document", count);
    ClassFactoryC factory;
    player::register_builtin_classes(factory);
    register_scene_classes(factory);
    std::vector<uint8_t> document;
    velkaram::DescriptionError error;
    ASSERT_TRUE(velkaram::build_description(factory, files[0].second, "big.json", ".", document, error))
        << error.text();
    DemoPlayerC player;
    player::register_builtin_classes(player.factory());
    ASSERT_TRUE(player.init(nullptr, false));
    ASSERT_EQ(player.load_document(document.data(), uint32_t(document.size())), 0);
    DemoSceneC& scene = *player.scene();
    ASSERT_EQ(scene.layer_count(), count / 2 + 1);
    EXPECT_EQ(scene.marker_count(), count);
    EXPECT_STREQ(scene.layer_at(count / 2 - 1)->get_name(), ("layer " + std::to_string(count / 2 - 1)).c_str());
    const DemoLayerC& crowded = *scene.layer_at(count / 2);
    ASSERT_EQ(crowded.effect_count(), count / 2);
    EXPECT_STREQ(crowded.effect_at(0)->get_name(), "e0");
    EXPECT_STREQ(crowded.effect_at(count / 2 - 1)->get_name(), ("e" + std::to_string(count / 2 - 1)).c_str());
}

// Names that all share the archive's hash are still found each at its own entry, in
// either letter case.
TEST(ScaleShapes, ArchiveNamesThatShareOneHashAreEachFound) {
    const int count = scale::find_shape("crowded-archive")->unit;
    const std::vector<std::string> names = scale::crowded_names(count);
    std::string normalised;
    const uint32_t hash = vexcode::ArchiveC::normalise(names[0].c_str(), normalised);
    for (const std::string& name : names) ASSERT_EQ(vexcode::ArchiveC::normalise(name.c_str(), normalised), hash);
    ASSERT_EQ(std::set<std::string>(names.begin(), names.end()).size(), names.size());

    testing_helpers::TempDir dir;
    const std::string path = dir.write("crowded.316", scale::make("crowded-archive", count)[0].second);
    vexcode::ArchiveC archive;
    std::string why;
    ASSERT_TRUE(archive.open(path.c_str(), true, why)) << why;
    for (int i = 0; i < count; ++i) ASSERT_EQ(archive.lookup(names[size_t(i)].c_str()), i) << names[size_t(i)];
    std::string lower = names[7];
    for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_EQ(archive.lookup(lower.c_str()), 7);
    EXPECT_EQ(archive.lookup("data/PPPP.bin"), -1);
}

// A description nested far too deep is refused with the line where it went too deep.
TEST(ScaleShapes, ADescriptionNestedTooDeepIsRefusedWithItsLine) {
    const int count = scale::find_shape("nested-description")->unit;
    ClassFactoryC factory;
    player::register_builtin_classes(factory);
    register_scene_classes(factory);
    std::vector<uint8_t> document;
    velkaram::DescriptionError error;
    EXPECT_FALSE(velkaram::build_description(factory, scale::make("nested-description", count)[0].second,
                                             "nested.json", ".", document, error));
    EXPECT_NE(error.text().find("nested more than"), std::string::npos) << error.text();
    // Two objects open on the first three lines, then a bracket a line: the line of
    // the first bracket past 200 levels.
    EXPECT_EQ(error.line, 3 + (200 - 2) + 1) << error.text();
}

// A zoom sequence stored in a document is listed picture by picture when it loads:
// every one of them, in number order, found in the stored files.
TEST(ScaleShapes, AZoomSequenceListsEveryStoredPicture) {
    const int count = scale::find_shape("zoom-sequence")->unit;
    const scale::Files files = scale::make("zoom-sequence", count);
    vexcode::FileSourceC source;
    source.set_mode(vexcode::FileSourceC::kCacheOnly);
    for (const auto& [name, bytes] : files) source.add_to_cache(name.c_str(), bytes.data(), int32_t(bytes.size()));
    std::vector<std::string> listed;
    ZoomImagesC::build_file_list("SEQ/frame000001.jpg", source, listed);
    ASSERT_EQ(listed.size(), size_t(count));
    EXPECT_EQ(listed.back(), "SEQ/frame000100.jpg");
    // A name stored twice is found as its first copy, in any letter case.
    source.add_to_cache("Seq/Frame000002.JPG", "x", 1);
    EXPECT_EQ(source.file_size("seq/frame000002.jpg"), 1);
    EXPECT_EQ(source.cache_count(), count);
}
