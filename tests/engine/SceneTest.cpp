// Meshes and scenes built in memory, rendered with a camera into a small window and read
// back: where things appear, how lights, motion, transparency and fog change them, and
// that display lists draw the same picture as immediate mode.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "../gldevice/GLTestSupport.h"
#include "engine/Bone.h"
#include "engine/Camera.h"
#include "engine/DeformableMesh.h"
#include "engine/EdgeMaterial.h"
#include "engine/Fog.h"
#include "engine/KeyedMotion.h"
#include "engine/Light.h"
#include "engine/MeshStdLW.h"
#include "engine/Scene.h"
#include "engine/SceneNode.h"
#include "engine/StaticMotion.h"
#include "engine/StdMaterial.h"
#include "platform/GLHeaders.h"
#include "support/RuntimeException.h"

using namespace gltest;
using namespace vexcode;

namespace {

// Width and height in pixels of both the window and every camera frame, so 32 is the middle column
// or row, and columns 18 and 46 lie left and right of it.
constexpr int kSize = 64;

// Runs f and returns the message of the RuntimeException it throws, or an empty string when it
// returns normally; any other exception type passes through.
std::string error_of(const std::function<void()>& f) {
    try {
        f();
    } catch (const RuntimeException& e) {
        return e.message();
    }
    return "";
}

// An axis-aligned box with flat face normals, one group of material `material`. Each
// face (a, b, c, d counter-clockwise from outside) is split into (a, b, c), (a, c, d).
MeshStdLW* make_box(MeshStdLW* mesh, float cx, float cy, float cz, float half, int32_t material) {
    // Bit 0 of the corner index picks the x side, bit 1 the y side and bit 2 the z side, so corner
    // 5 (binary 101) is (cx+half, cy-half, cz+half). Corner and normal indices are absolute, so
    // the mesh must start empty, and every caller passes a new one.
    for (int i = 0; i < 8; ++i)
        mesh->points.append(Point3{cx + (i & 1 ? half : -half), cy + (i & 2 ? half : -half), cz + (i & 4 ? half : -half)});
    // Each face lists its corners counter-clockwise as seen from outside, together with its
    // outward normal; the +z face uses corners 4 to 7, which all have bit 2 set.
    struct Face {
        int c[4];
        Point3 n;
    } faces[] = {{{4, 5, 7, 6}, {0, 0, 1}},  {{1, 0, 2, 3}, {0, 0, -1}}, {{5, 1, 3, 7}, {1, 0, 0}},
                 {{0, 4, 6, 2}, {-1, 0, 0}}, {{6, 7, 3, 2}, {0, 1, 0}},  {{0, 1, 5, 4}, {0, -1, 0}}};
    MeshStdLW::Group group;
    group.material = material;
    for (int f = 0; f < 6; ++f) {
        // One normal per face, used by all three corners of both its triangles, gives flat
        // shading, and its index equals f because the mesh started with no normals.
        mesh->normals.append(faces[f].n);
        const int* c = faces[f].c;
        for (int t = 0; t < 2; ++t) {
            // The triangle's index is recorded in the group before the triangle is appended, so
            // the group lists exactly the twelve new triangles.
            group.triangles.append(mesh->triangles.count());
            mesh->triangles.append(MeshStdLW::Triangle{{c[0], c[1 + t], c[2 + t]}, {f, f, f}});
            mesh->edge_bits.append(t == 0 ? 3 : 6);  // the quad's outline, not its diagonal
        }
    }
    mesh->groups.append(group);
    mesh->computeBounds();
    return mesh;
}

// A square facing +z at depth z, centred at (cx, cy).
MeshStdLW* make_square(MeshStdLW* mesh, float cx, float cy, float z, float half, int32_t material) {
    // Points and normals are indexed after any already present, so several squares and a box can
    // share one mesh, as the transparency, fog and display-list tests do.
    const int32_t base = mesh->points.count();
    mesh->points.append(Point3{cx - half, cy - half, z});
    mesh->points.append(Point3{cx + half, cy - half, z});
    mesh->points.append(Point3{cx + half, cy + half, z});
    mesh->points.append(Point3{cx - half, cy + half, z});
    const int32_t n = mesh->normals.count();
    mesh->normals.append(Point3{0, 0, 1});
    MeshStdLW::Group group;
    group.material = material;
    for (int t = 0; t < 2; ++t) {
        group.triangles.append(mesh->triangles.count());
        mesh->triangles.append(MeshStdLW::Triangle{{base, base + 1 + t, base + 2 + t}, {n, n, n}});
        // Zero sets no edge bit, so a square adds no outline edges.
        mesh->edge_bits.append(0);
    }
    mesh->groups.append(group);
    mesh->computeBounds();
    return mesh;
}

// Full luminosity and no diffuse term give a self-lit colour that shows at full strength without
// any light, which the motion, transparency and fog tests rely on.
StdMaterial* flat(float r, float g, float b, float transparency = 0.0f) {
    auto* m = new StdMaterial();
    m->color = ColorEnvelope(r, g, b);
    m->luminosity.channels[0].value = 1.0f;
    m->diffuse.channels[0].value = 0.0f;
    m->transparency_amount.channels[0].value = transparency;
    return m;
}

// A scene with a camera at (0, 0, 5) looking down -z onto the origin, a square frame,
// and its meshes added by the caller under the root.
struct TestScene {
    // The flag goes to Scene's constructor, and the display-list tests pass true. The camera is
    // placed by its own z channel at 5, so its node keeps an identity motion. setCurrentCamera
    // must come after the camera is added, because selecting a camera when the scene has none
    // throws.
    explicit TestScene(bool lists = false) : scene(nullptr, lists) {
        auto* camera = new Camera();
        camera->frame_width = kSize;
        camera->frame_height = kSize;
        camera->channels.channels[MotionEnvelope::kPosZ].value = 5.0f;
        scene.addCamera(camera);
        addNode(SceneNode::kCamera, 0, new StaticMotion(Point3{}, HMatrix()));
        scene.setCurrentCamera(0);
    }
    // The node is linked under the root, and only mesh, camera and light nodes are also registered
    // in the scene's list for their type.
    SceneNode* addNode(int32_t type, int32_t object, ItemMotion* motion) {
        auto* node = new SceneNode(type, object, motion);
        scene.root()->addChild(node);
        if (type == SceneNode::kMesh) scene.addMeshNode(node);
        if (type == SceneNode::kCamera) scene.addCameraNode(node);
        if (type == SceneNode::kLight) scene.addLightNode(node);
        return node;
    }
    // Returns the scene's mesh index; a mesh given no motion gets an identity StaticMotion.
    int32_t addMesh(MeshStdLW* mesh, ItemMotion* motion = nullptr) {
        const int32_t index = scene.addMesh(mesh);
        addNode(SceneNode::kMesh, index, motion ? motion : new StaticMotion(Point3{}, HMatrix()));
        return index;
    }
    // A distant light whose node is turned by `heading` degrees (0 shines from +z).
    void addLight(float heading) {
        auto* light = new Light();
        const int32_t index = scene.addLight(light);
        HMatrix m;
        m.rotateY(heading);
        addNode(SceneNode::kLight, index, new StaticMotion(Point3{}, m));
    }
    // Camera 0's projection at the same time is loaded into GL_PROJECTION before the scene draws
    // the frame.
    void render(float time) {
        HMatrix p;
        scene.camera(0)->projection(p, time);
        glMatrixMode(GL_PROJECTION);
        glLoadMatrixf(p.m);
        scene.render(time);
    }
    Scene scene;
};

// Returns a null device when no window can be opened, which REQUIRE_WINDOW turns into a skipped
// test. Otherwise the context is made current with a full-window viewport, and scissoring and 2D
// texturing are turned off so that readbacks depend only on the scene.
DevicePtr open_window() {
    DevicePtr device = open_windowed(kSize, kSize);
    if (!device) return device;
    device->activate();
    glViewport(0, 0, kSize, kSize);
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_TEXTURE_2D);
    return device;
}

#define REQUIRE_WINDOW(device) \
    if (!device) GTEST_SKIP() << "no OpenGL window"

// Reads the whole frame as RGBA bytes, four per pixel, with rows from the bottom up as
// glReadPixels returns them.
std::vector<uint8_t> read_all() {
    std::vector<uint8_t> pixels(kSize * kSize * 4);
    glReadPixels(0, 0, kSize, kSize, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
}

}  // namespace

// A box is culled only when it lies wholly beyond one frustum plane. The last case has corners
// outside on the left and on the right yet spans the view, so it stays, and so does the box that
// crosses the near plane.
TEST(MeshStdLW, CullsBoxesWhollyOutsideOnePlane) {
    HMatrix projection;
    projection.loadPerspective(60.0f, 1.0f, 0.01f, 100.0f);
    const HMatrix eye;  // camera at the origin looking down -z
    struct Case {
        const char* what;
        float min[3], max[3];
        bool culled;
    } cases[] = {
        {"in front", {-1, -1, -6}, {1, 1, -4}, false},
        {"behind the camera", {-1, -1, 4}, {1, 1, 6}, true},
        {"crossing the near plane", {-1, -1, -1}, {1, 1, 1}, false},
        {"far to the left", {-100, -1, -6}, {-90, 1, -4}, true},
        {"far above", {-1, 90, -6}, {1, 100, -4}, true},
        {"beyond the far plane", {-1, -1, -300}, {1, 1, -200}, true},
        {"corners outside on different sides", {-100, -1, -6}, {100, 1, -4}, false},
    };
    for (const Case& c : cases) {
        MeshStdLW mesh;
        for (int i = 0; i < 3; ++i) {
            mesh.bounds_min[i] = c.min[i];
            mesh.bounds_max[i] = c.max[i];
        }
        EXPECT_EQ(mesh.boxCulled(eye, projection), c.culled) << c.what;
    }
}

// Type 0 returns the root whatever the index, and an unknown type returns null, while a known type
// with no such node throws with the index in the message. Selecting a camera fails until one
// exists, and currentCamera fails until one is selected.
TEST(Scene, NodesCamerasAndErrors) {
    Scene scene(nullptr);
    EXPECT_EQ(scene.node(0, 5), scene.root());
    EXPECT_EQ(scene.node(7, 0), nullptr);
    EXPECT_EQ(error_of([&] { scene.node(1, 0); }), "No such mesh node! (0)");
    EXPECT_EQ(error_of([&] { scene.node(4, -1); }), "No such bone node! (-1)");
    EXPECT_EQ(error_of([&] { scene.setCurrentCamera(0); }), "Can't enable camera. No cameras in this scene.");
    EXPECT_EQ(error_of([&] { scene.currentCamera(); }), "Can't get current camera. No camera has been selected.");
    float fov, aspect, zn, zf;
    int32_t w, h;
    EXPECT_EQ(error_of([&] { scene.currentCameraPerspective(0, fov, aspect, w, h, zn, zf); }),
              "Can't get current camera perspective. No camera has been selected.");
    scene.addCamera(new Camera());
    // The first camera node added gets index 0.
    EXPECT_EQ(scene.addCameraNode(new SceneNode(SceneNode::kCamera, 0, nullptr)), 0);
    scene.setCurrentCamera(0);
    EXPECT_EQ(scene.currentCamera(), 0);
}

// Four key patterns over 20000 entries: random, ascending, descending, and a repeating 0, 1, 2
// with many duplicates. Each pattern carries one NaN key, which must end up last.
TEST(Scene, SortIsAscendingForAnyInput) {
    std::mt19937 random(7);
    std::uniform_real_distribution<float> key(-1000.0f, 0.0f);
    std::vector<TransparentFace> faces(20000);
    for (int pattern = 0; pattern < 4; ++pattern) {
        std::vector<Scene::SortEntry> entries;
        for (size_t i = 0; i < faces.size(); ++i) {
            float k = pattern == 0 ? key(random) : pattern == 1 ? float(i) : pattern == 2 ? -float(i) : float(i % 3);
            entries.push_back({k, &faces[i]});
        }
        entries[5].key = std::nanf("");
        ASSERT_TRUE(Scene::sortFaces(entries.data(), int32_t(entries.size())));
        // The loop stops before the final pair, because any comparison with the NaN at the end is
        // false.
        for (size_t i = 1; i + 1 < entries.size(); ++i) ASSERT_LE(entries[i - 1].key, entries[i].key) << pattern;
        EXPECT_TRUE(std::isnan(entries.back().key));
    }
}

// Heading 0 shines from +z onto the cube's front face, so the default material is bright there. A
// quarter turn takes the light off that face, which then shows only an ambient level between 20
// and 90.
TEST(Scene, LitCubeAppearsWhereTheCameraSeesItShadedByTheLight) {
    DevicePtr device = open_window();
    REQUIRE_WINDOW(device);
    struct Case {
        float heading;
        bool lit;
    } cases[] = {{0.0f, true}, {90.0f, false}};
    for (const Case& c : cases) {
        TestScene t;
        t.scene.addMaterial(new StdMaterial());
        t.addMesh(make_box(new MeshStdLW(), -0.7f, 0.0f, 0.0f, 0.5f, 0));
        t.addLight(c.heading);
        t.render(0.0f);
        const auto cube = read_pixel(18, 32);
        EXPECT_TRUE(near_colour(read_pixel(46, 32), 0, 0, 0)) << "right of the cube";
        EXPECT_TRUE(near_colour(read_pixel(18, 58), 0, 0, 0)) << "above the cube";
        if (c.lit) {
            EXPECT_GT(cube[0], 190) << "facing the light";
        } else {
            EXPECT_GT(cube[0], 20) << "ambient only";
            EXPECT_LT(cube[0], 90) << "ambient only";
        }
    }
}

TEST(Scene, KeyedMotionMovesTheCubeBetweenFrames) {
    DevicePtr device = open_window();
    REQUIRE_WINDOW(device);
    TestScene t;
    t.scene.addMaterial(flat(1, 1, 1));
    // Two linear keys move x from -0.7 at the first key's default time to 0.7 at time 1. The box
    // is built at the origin, so the motion alone places it.
    auto* motion = new KeyedMotion();
    Envelope& x = motion->channels.channels[MotionEnvelope::kPosX];
    EnvelopeKey key;
    key.shape = EnvelopeKey::kLinear;
    key.value = -0.7f;
    x.appendKey(key);
    key.time = 1.0f;
    key.value = 0.7f;
    x.appendKey(key);
    t.addMesh(make_box(new MeshStdLW(), 0, 0, 0, 0.5f, 0), motion);
    struct Frame {
        float time;
        bool left, right;
    } frames[] = {{0.0f, true, false}, {1.0f, false, true}, {0.5f, false, false}};
    for (const Frame& f : frames) {
        t.render(f.time);
        EXPECT_EQ(read_pixel(18, 32)[0] > 200, f.left) << f.time;
        EXPECT_EQ(read_pixel(46, 32)[0] > 200, f.right) << f.time;
        if (f.time == 0.5f) {
            EXPECT_GT(read_pixel(32, 32)[0], 200) << "half way, in the middle";
        }
    }
}

TEST(Scene, TransparentSurfacesBlendBackToFront) {
    DevicePtr device = open_window();
    REQUIRE_WINDOW(device);
    TestScene t;
    t.scene.addMaterial(flat(1, 0, 0));        // opaque red at the back
    t.scene.addMaterial(flat(0, 0, 1, 0.5f));  // half-transparent blue, nearest
    t.scene.addMaterial(flat(0, 1, 0, 0.5f));  // half-transparent green between
    auto* mesh = new MeshStdLW();
    // The near square comes first in the mesh, so only the sort puts it last.
    make_square(mesh, 0, 0, 1.0f, 1.0f, 1);
    make_square(mesh, 0, 0, 0.0f, 1.0f, 2);
    make_square(mesh, 0, 0, -1.0f, 1.5f, 0);
    t.addMesh(mesh);
    t.render(0.0f);
    // blue over (green over red): 0.5 blue, 0.25 green, 0.25 red.
    EXPECT_TRUE(near_colour(read_pixel(32, 32), 64, 64, 128, 4));
    // Only the two half-transparent squares, with two triangles each, are collected; the opaque
    // red square is not among them.
    EXPECT_EQ(t.scene.transparentFaces().count(), 4);
    GLboolean depth_writes = GL_FALSE;
    glGetBooleanv(GL_DEPTH_WRITEMASK, &depth_writes);
    EXPECT_EQ(depth_writes, GL_TRUE) << "restored after the frame";
}

// Fog rises linearly toward black from distance 2 to 12. The near square, 3 from the camera, is a
// tenth of the way in and the far one, 9 away, seven tenths, so the far pixel must be much darker
// and the near one only dimmed. With fog off both stay white.
TEST(Scene, FogDarkensDistantFaces) {
    DevicePtr device = open_window();
    REQUIRE_WINDOW(device);
    for (bool fogged : {false, true}) {
        TestScene t;
        auto* fog = new Fog();
        fog->type = fogged ? Fog::kLinear : Fog::kOff;
        fog->color[0] = fog->color[1] = fog->color[2] = 0.0f;
        fog->min_distance.channels[0].value = 2.0f;
        fog->max_distance.channels[0].value = 12.0f;
        t.scene.setFog(fog);
        t.scene.addMaterial(flat(1, 1, 1));
        auto* mesh = new MeshStdLW();
        make_square(mesh, -0.6f, 0, 2.0f, 0.4f, 0);   // 3 in front of the camera
        make_square(mesh, 1.2f, 0, -4.0f, 0.8f, 0);   // 9 in front of the camera
        t.addMesh(mesh);
        t.render(0.0f);
        const int near_px = read_pixel(14, 32)[0], far_px = read_pixel(48, 32)[0];
        if (fogged) {
            EXPECT_LT(far_px, near_px - 80);
            EXPECT_LT(near_px, 255);
        } else {
            EXPECT_GT(near_px, 250);
            EXPECT_GT(far_px, 250);
        }
    }
}

// The same scene, a lit and turned box with edges plus a self-lit square, is drawn once in
// immediate mode and once from display lists, and the two readbacks must match byte for byte.
TEST(Scene, DisplayListsDrawTheSamePicture) {
    DevicePtr device = open_window();
    REQUIRE_WINDOW(device);
    std::vector<uint8_t> pictures[2];
    for (int lists = 0; lists < 2; ++lists) {
        TestScene t(lists == 1);
        t.scene.addMaterial(new StdMaterial());
        t.scene.addMaterial(flat(0.2f, 0.4f, 1.0f));
        t.scene.addMaterial(new EdgeMaterial());
        t.scene.addMaterial(new EdgeMaterial());
        auto* mesh = make_box(new MeshStdLW(), -0.6f, 0.2f, 0.0f, 0.5f, 0);
        make_square(mesh, 0.6f, -0.3f, 0.3f, 0.4f, 1);
        mesh->edge_material = 2;
        HMatrix turn;
        turn.rotateY(30.0f);
        turn.rotateX(20.0f);
        t.addMesh(mesh, new StaticMotion(Point3{}, turn));
        t.addLight(40.0f);
        t.render(0.0f);
        // The first frame compiles the lists and frees the triangles: 14 in all (12 from the box,
        // 2 from the square), or none once compiled.
        EXPECT_EQ(mesh->hasGroupLists(), lists == 1);
        EXPECT_EQ(mesh->triangles.count(), lists == 1 ? 0 : 14) << "freed once compiled";
        t.render(0.0f);  // a second frame from the lists
        pictures[lists] = read_all();
    }
    EXPECT_TRUE(pictures[0] == pictures[1]);
    int drawn = 0;
    // Counts pixels with any red or blue, so the pictures cannot match merely by both being empty.
    for (size_t i = 0; i < pictures[0].size(); i += 4) drawn += pictures[0][i] > 0 || pictures[0][i + 2] > 0;
    EXPECT_GT(drawn, 300);
}

// Either material property keeps the mesh's groups out of display lists, while its edge list is
// still compiled and all twelve triangles are kept.
TEST(Scene, TransparentOrPlanarMaterialsKeepMeshesOutOfDisplayLists) {
    DevicePtr device = open_window();
    REQUIRE_WINDOW(device);
    struct Case {
        const char* what;
        std::function<void(StdMaterial&)> set;
    } cases[] = {
        {"transparency key above 0", [](StdMaterial& m) {
             // A default key plus a 0.3 key at time 2 give the envelope a key above 0, even though
             // the frame is drawn at time 0.
             EnvelopeKey k;
             k.time = 2.0f;
             k.value = 0.3f;
             m.transparency_amount.channels[0].appendKey(EnvelopeKey{});
             m.transparency_amount.channels[0].appendKey(k);
         }},
        {"planar mapping", [](StdMaterial& m) { m.mapping.mapping = TextureMapping::kPlanar; }},
    };
    for (const Case& c : cases) {
        TestScene t(true);
        auto* m = new StdMaterial();
        c.set(*m);
        t.scene.addMaterial(m);
        t.scene.addMaterial(new EdgeMaterial());
        t.scene.addMaterial(new EdgeMaterial());
        auto* mesh = make_box(new MeshStdLW(), 0, 0, 0, 0.5f, 0);
        mesh->edge_material = 1;
        t.addMesh(mesh);
        t.render(0.0f);
        EXPECT_FALSE(mesh->hasGroupLists()) << c.what;
        EXPECT_NE(mesh->edge_lists[0], 0u) << c.what;
        EXPECT_EQ(mesh->triangles.count(), 12) << c.what;
    }
}

// make_box adds no UV maps, so a material that asks for the "Texture" map fails in prepare, and
// the message names the map.
TEST(Scene, MissingUVMapIsReportedAtPrepareWithDisplayLists) {
    DevicePtr device = open_window();
    REQUIRE_WINDOW(device);
    TestScene t(true);
    auto* m = new StdMaterial();
    m->mapping.mapping = TextureMapping::kUV;
    m->mapping.uv_map = "Texture";
    t.scene.addMaterial(m);
    t.addMesh(make_box(new MeshStdLW(), 0, 0, 0, 0.5f, 0));
    EXPECT_EQ(error_of([&] { t.scene.prepare(); }), "Request for nonexisting UVMap \"Texture\"!");
}

// A camera and its node exist, but setCurrentCamera is never called, so render fails with the same
// message as currentCamera.
TEST(Scene, RenderWithoutSelectedCameraThrows) {
    DevicePtr device = open_window();
    REQUIRE_WINDOW(device);
    Scene scene(nullptr);
    scene.addCamera(new Camera());
    scene.addCameraNode(new SceneNode(SceneNode::kCamera, 0, nullptr));
    EXPECT_EQ(error_of([&] { scene.render(0.0f); }), "Can't get current camera. No camera has been selected.");
}

// A morph of 0.5 toward a copy of the box shifted right moves the deformed box from x = -0.7 to 0,
// so it spans -0.5 to 0.5.
TEST(DeformableMesh, DeformsOncePerFrameAndRebuildsBoundsAndNormals) {
    DevicePtr device = open_window();
    REQUIRE_WINDOW(device);
    TestScene t;
    t.scene.addMaterial(new StdMaterial());
    t.addLight(0.0f);
    // The morph target: the same box moved right, never drawn itself.
    auto* target = make_box(new MeshStdLW(), 0.7f, 0, 0, 0.5f, 0);
    target->unseen_by_camera = true;
    // The target becomes mesh 0, and morph_targets refers to it by that index.
    t.addMesh(target);
    auto* mesh = new DeformableMesh();
    make_box(mesh, -0.7f, 0, 0, 0.5f, 0);
    // Base positions keep the undeformed box. The normals are zeroed so that correct lighting
    // proves they were rebuilt from the deformed points.
    mesh->base_positions = mesh->points;
    for (Point3& n : mesh->normals) n = Point3{};
    mesh->buildNormalLists();
    mesh->morph_targets.append(0);
    auto* morph = new MorphDeform();
    morph->morph.amount.channels[0].value = 0.5f;
    mesh->deformers.append(morph);
    t.addMesh(mesh);

    t.render(0.0f);
    EXPECT_NEAR(mesh->bounds_min[0], -0.5f, 1e-5f);
    EXPECT_NEAR(mesh->bounds_max[0], 0.5f, 1e-5f);
    EXPECT_GT(read_pixel(32, 32)[0], 190) << "half way, lit by rebuilt normals";
    // Normals 0 and 2 belong to the +z and +x faces in make_box's face order.
    EXPECT_NEAR(mesh->normals[0].z, 1.0f, 1e-5f);  // front face
    EXPECT_NEAR(mesh->normals[2].x, 1.0f, 1e-5f);  // right face
    // The base box's first corner is -0.7 - 0.5 = -1.2 and must not take the deformed value.
    EXPECT_NEAR(mesh->base_positions[0].x, -1.2f, 1e-5f) << "base positions stay";

    // Culling and rendering in one frame deform once; the next frame deforms again.
    morph->morph.amount.channels[0].value = 1.0f;
    HMatrix p;
    t.scene.camera(0)->projection(p, 0.0f);
    // Culling alone at amount 1 deforms fully: the box moves to 0.7, so its right bound is 0.7 +
    // 0.5 = 1.2.
    mesh->isCulled(t.scene, HMatrix(), HMatrix(), p, 0.0f);
    EXPECT_NEAR(mesh->bounds_max[0], 1.2f, 1e-5f);
    // A frame at a new time deforms again and draws the box only on the right.
    t.render(1.0f);
    EXPECT_GT(read_pixel(46, 32)[0], 190);
    EXPECT_TRUE(near_colour(read_pixel(18, 32), 0, 0, 0));
}

// Bone 0 is keyed from x 0 at time 0 to 1.4 at time 1, and the box at x = -0.7 follows it to 0.7,
// so the lit pixel moves from the left to the right.
TEST(DeformableMesh, SkinnedMeshFollowsItsBone) {
    DevicePtr device = open_window();
    REQUIRE_WINDOW(device);
    TestScene t;
    t.scene.addMaterial(flat(1, 1, 1));
    auto* bone = new Bone();
    t.scene.addBone(bone);
    auto* bone_motion = new KeyedMotion();
    EnvelopeKey key;
    key.shape = EnvelopeKey::kLinear;
    Envelope& x = bone_motion->channels.channels[MotionEnvelope::kPosX];
    x.appendKey(key);
    key.time = 1.0f;
    key.value = 1.4f;
    x.appendKey(key);
    auto* bone_node = new SceneNode(SceneNode::kBone, 0, bone_motion);
    t.scene.root()->addChild(bone_node);
    t.scene.addBoneNode(bone_node);

    auto* mesh = new DeformableMesh();
    make_box(mesh, -0.7f, 0, 0, 0.5f, 0);
    mesh->base_positions = mesh->points;
    mesh->buildNormalLists();
    auto* skin = new SkinDeform();
    SkinDeformer::Influence influence;
    influence.bone = 0;
    influence.weights.append(mesh->points.count(), 1.0f);
    skin->skin.influences.append(influence);
    mesh->deformers.append(skin);
    t.addMesh(mesh);

    t.render(0.0f);
    EXPECT_GT(read_pixel(18, 32)[0], 200) << "rest pose";
    t.render(1.0f);
    EXPECT_TRUE(near_colour(read_pixel(18, 32), 0, 0, 0));
    EXPECT_GT(read_pixel(46, 32)[0], 200) << "carried by the bone";
}

// A bone of rest length 2 at the origin, turned a quarter turn about y, is drawn in white after
// the frame. Its segment reaches column 20 on the left but not column 44 on the right, and
// lighting is off afterwards.
TEST(Bone, DrawsItsSegmentFromTheNodesEyeMatrix) {
    DevicePtr device = open_window();
    REQUIRE_WINDOW(device);
    TestScene t;
    auto* bone = new Bone();
    bone->rest_length = 2.0f;
    t.scene.addBone(bone);
    HMatrix turn;
    turn.rotateY(90.0f);  // -z turns to -x: the bone points left from the middle
    auto* node = new SceneNode(SceneNode::kBone, 0, new StaticMotion(Point3{}, turn));
    t.scene.root()->addChild(node);
    t.scene.addBoneNode(node);
    t.render(0.0f);
    glColor3f(1, 1, 1);
    bone->draw(t.scene, *node);
    // The line runs on the boundary between rows 31 and 32; either may take it.
    EXPECT_GT(std::max(read_pixel(20, 31)[0], read_pixel(20, 32)[0]), 200);
    EXPECT_TRUE(near_colour(read_pixel(44, 31), 0, 0, 0) && near_colour(read_pixel(44, 32), 0, 0, 0));
    EXPECT_FALSE(glIsEnabled(GL_LIGHTING));
}

// A chain of items far deeper than any stack could recurse, with a light aimed at its
// deepest item: the target, the world matrices and the frame's walk are all made, and
// the deepest item ends up where the chain's steps add up to.
TEST(Scene, ChainsDeeperThanAStackCanRecurseAreWalkedAndAimedAt) {
    DevicePtr device = open_window();
    REQUIRE_WINDOW(device);
    // Each of the 200000 nodes is translated 1 along x from its parent, so the deepest node's x
    // translation in m[12] adds up to exactly kDepth, an integer a float holds exactly.
    constexpr int kDepth = 200000;
    TestScene t;
    t.scene.addMaterial(new StdMaterial());
    HMatrix step;
    step.translate(1, 0, 0);
    SceneNode* parent = t.scene.root();
    for (int i = 0; i < kDepth; ++i) {
        auto* node = new SceneNode(SceneNode::kMesh, -1, new StaticMotion(Point3{}, step));
        t.scene.addMeshNode(node);
        parent->addChild(node);
        parent = node;
    }
    SceneNode* deepest = parent;
    EXPECT_EQ(t.scene.worldMatrix(deepest, 0.0f).m[12], float(kDepth));

    auto* light = new Light();
    const int32_t index = t.scene.addLight(light);
    SceneNode* aimed = t.addNode(SceneNode::kLight, index, new StaticMotion(Point3{}, HMatrix()));
    // The light aims at the deepest node, so the frame must have that node's world matrix before
    // it can aim the light.
    aimed->target = deepest;
    t.render(0.0f);
    EXPECT_EQ(deepest->world.m[12], float(kDepth));
    EXPECT_EQ(deepest->eye_stamp, aimed->world_stamp) << "walked in the frame that aimed at it";
}
