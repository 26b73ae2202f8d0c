// LightWave scenes written by the tests into a cache-only file source, imported into
// engine scenes: what becomes of surfaces, polygons, items, motions and links, the
// error messages, and one rendered frame.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "../gldevice/GLTestSupport.h"
#include "../helpers/LwoWriter.h"
#include "../helpers/LwsWriter.h"
#include "demosystem/DemoInterfaceC.h"
#include "demosystem/FileRefC.h"
#include "demosystem/FileRefListC.h"
#include "demosystem/ImageItemC.h"
#include "engine/AmbientLight.h"
#include "engine/Bone.h"
#include "engine/Camera.h"
#include "engine/DeformableMesh.h"
#include "engine/DisplacementMapLW.h"
#include "engine/EdgeMaterial.h"
#include "engine/Fog.h"
#include "engine/KeyedMotion.h"
#include "engine/Light.h"
#include "engine/MeshStdLW.h"
#include "engine/Scene.h"
#include "engine/SceneImportLWS.h"
#include "engine/SceneNode.h"
#include "engine/StaticMotion.h"
#include "engine/StdMaterial.h"
#include "engine/TextureManager.h"
#include "platform/GLHeaders.h"
#include "support/FileSourceC.h"
#include "support/RuntimeException.h"

using namespace vexcode;
using testing_helpers::LwoModel;
using testing_helpers::LwsWriter;
using testing_helpers::make_cube_model;
using testing_helpers::make_quad_model;

namespace {

// A picture item that draws nothing; the tests only look at handles.
class PictureC : public ImageItemC {
public:
    BaseObjC* create() override { return new PictureC; }
    EditableObjC* create_restore_copy(EditableObjC*) override { return new PictureC; }
    int save(ChunkWriterC*) override { return 0; }
    int load(ChunkReaderC*) override { return 0; }
    const char* get_name() override { return "picture"; }
    void set_name(const char*) override {}
    ClassIdentC get_class_ident() override { return ClassIdentC(0, 0x97); }
    const char* get_class_name() override { return "Test picture"; }
    void evaluate(int32_t) override {}
    void bind_texture(DeviceIfaceC*, uint32_t) override {}
};

// Imports every picture whose name does not start with "missing".
class PicturesC : public DemoInterfaceC {
public:
    PicturesC() : DemoInterfaceC(nullptr, nullptr, &files_, nullptr) {}
    FileRefC* import_file(const char* path, const FamilyIdentC&, const ClassIdentC&) override {
        if (std::string(path).rfind("missing", 0) == 0) return nullptr;
        return files_.add_file(new PictureC, 0);
    }

private:
    FileRefListC files_;
};

struct Fixture {
    Fixture() : textures(&pictures) { source.set_mode(FileSourceC::kCacheOnly); }
    void add(const std::string& name, const std::string& bytes) {
        source.add_to_cache(name.c_str(), bytes.data(), int32_t(bytes.size()));
    }
    // Imports `lws` as "scene.lws"; the scene is empty of cameras unless the writer
    // has one, so most tests add one.
    std::unique_ptr<Scene> load(LwsWriter& lws) {
        add("scene.lws", lws.str());
        auto scene = std::make_unique<Scene>(&textures);
        scene->import("scene.lws", source, nullptr);
        return scene;
    }
    std::string error(LwsWriter& lws) {
        try {
            load(lws);
        } catch (const RuntimeException& e) {
            return e.message();
        }
        return "(no error)";
    }

    PicturesC pictures;
    TextureManager textures;
    FileSourceC source;
};

StdMaterial* std_material(Scene& s, int32_t i) { return dynamic_cast<StdMaterial*>(s.material(i)); }

Point3 local_position(SceneNode* node, float time) {
    HMatrix m;
    node->motion->localMatrix(m, time, nullptr, nullptr);
    return {m.m[12], m.m[13], m.m[14]};
}

}  // namespace

TEST(SceneImport, SurfaceOptionText) {
    struct Row {
        const char* text;
        int32_t tex_slot, tex_fn, env_slot, env_fn;
    } rows[] = {
        {"", -1, 3, -1, 3},
        {"TEXFN=add;TEXID=3", 3, 4, -1, 3},
        {"TEXID=12", -1, 3, -1, 3},
        {"TEXID=-1;TEXFN=Replace", -1, 0, -1, 3},
        {"note ENVID=9;ENVFN=decal;TEXFN=blend", -1, 2, 9, 1},
        {"TEXFN=MULTIPLY;ENVFN=ADD", -1, 3, -1, 4},
        {"TEXID=x", -1, 3, -1, 3},
    };
    for (const Row& r : rows) {
        const SurfaceOptions o = SurfaceOptions::parse(r.text);
        EXPECT_EQ(o.texture_slot, r.tex_slot) << r.text;
        EXPECT_EQ(o.texture_function, r.tex_fn) << r.text;
        EXPECT_EQ(o.reflection_slot, r.env_slot) << r.text;
        EXPECT_EQ(o.reflection_function, r.env_fn) << r.text;
    }
}

TEST(SceneImport, EqualSurfacesShareMaterialsAndTheWhiteOneComesLast) {
    Fixture f;
    LwoModel cube = make_cube_model();
    cube.surfaces[0].name = "Paint";
    cube.surfaces[0].color[0] = 1.0f;
    LwoModel quad = make_quad_model();
    quad.surfaces = {cube.surfaces[0], testing_helpers::LwoSurface{}};
    quad.surfaces[1].name = "Glass";
    quad.surfaces[1].transparency = 0.5f;
    quad.add_polygon({0, 1, 2}, 1);
    f.add("cube.lwo", cube.bytes());
    f.add("quad.lwo", quad.bytes());
    LwsWriter s;
    s.object("cube.lwo");
    s.object("cube.lwo");
    s.object("quad.lwo");
    s.camera("Camera");
    auto scene = f.load(s);

    ASSERT_EQ(scene->meshCount(), 3);
    // Paint (shared by both cube items and the quad), Glass, then the default white.
    ASSERT_EQ(scene->materialCount(), 3);
    EXPECT_STREQ(scene->material(0)->name(), "Paint");
    EXPECT_STREQ(scene->material(1)->name(), "Glass");
    EXPECT_EQ(std_material(*scene, 1)->transparency_amount.channels[0].value, 0.5f);
    StdMaterial* white = std_material(*scene, 2);
    ASSERT_NE(white, nullptr);
    EXPECT_EQ(white->color.channels[1].value, 1.0f);
    for (int32_t m = 0; m < 2; ++m) {
        ASSERT_EQ(scene->mesh(m)->groups.count(), 1);
        EXPECT_EQ(scene->mesh(m)->groups[0].material, 0);
    }
    ASSERT_EQ(scene->mesh(2)->groups.count(), 2);
    EXPECT_EQ(scene->mesh(2)->groups[1].material, 1);
    EXPECT_EQ(scene->mesh(2)->groups[1].triangles.count(), 1);
}

TEST(SceneImport, QuadFanNormalUvAndBounds) {
    Fixture f;
    LwoModel m = make_quad_model(1.0f, 2.0f);
    // A pentagon whose first, second and last corners are in one line: the normal
    // comes from a corner further back.
    m.points.push_back({0, 0, 2});
    m.points.push_back({1, 0, 2});
    m.points.push_back({2, 0, 2});
    m.add_polygon({5, 4, 0, 1, 6});
    // Degenerate: every corner on one line.
    m.add_polygon({4, 5, 6});
    f.add("quad.lwo", m.bytes());
    LwsWriter s;
    s.object("quad.lwo");
    s.camera("Camera");
    auto scene = f.load(s);
    MeshStdLW& mesh = *scene->mesh(0);

    ASSERT_EQ(mesh.triangles.count(), 2 + 3);
    // (a, b, c, d) gives (c, b, a) and (d, c, a).
    const int32_t expect[2][3] = {{2, 1, 0}, {3, 2, 0}};
    for (int t = 0; t < 2; ++t)
        for (int k = 0; k < 3; ++k) EXPECT_EQ(mesh.triangles[t].point[k], expect[t][k]);
    // z is mirrored: the quad faces +z, toward a camera on the positive side.
    EXPECT_EQ(mesh.points[0].z, -2.0f);
    for (int t = 0; t < 5; ++t)
        for (int k = 0; k < 3; ++k) {
            const Point3& n = mesh.normals[mesh.triangles[t].normal[k]];
            EXPECT_NEAR(n.z, 1.0f, 1e-6) << t;
        }
    ASSERT_EQ(mesh.uv_maps.count(), 1);
    const MeshStdLW::UVMap& uv = *mesh.uv_maps[0];
    EXPECT_STREQ(uv.name.text(), "uv");
    // Triangle 0 corner 0 is point 2, whose UV is (1, 0).
    EXPECT_EQ(uv.uv[2 * uv.corners[0]], 1.0f);
    EXPECT_EQ(uv.uv[2 * uv.corners[0] + 1], 0.0f);
    EXPECT_EQ(mesh.bounds_min[2], -2.0f);
    EXPECT_EQ(mesh.bounds_max[0], 2.0f);
    EXPECT_EQ(mesh.bounds_min[1], -1.0f);
}

TEST(SceneImport, SmoothingThresholdAndEdgeBits) {
    struct Case {
        float smoothing;
        int edge_flags;
        bool smooth;
        uint8_t diagonal_face_bits;  // edge bits of the first triangle of the top quad
    } cases[] = {
        {0.0f, 0, false, 0},
        {89.0f, 4, false, 3},  // every cube edge is a crease; the diagonal is not
        {91.0f, 4, true, 0},
        {91.0f, 2, true, 0},   // a closed cube has no open edge
    };
    for (const Case& c : cases) {
        Fixture f;
        LwoModel cube = make_cube_model(1.0f);
        cube.surfaces[0].smoothing_degrees = c.smoothing;
        f.add("cube.lwo", cube.bytes());
        LwsWriter s;
        s.object("cube.lwo").edge_flags = c.edge_flags;
        s.camera("Camera");
        auto scene = f.load(s);
        MeshStdLW& mesh = *scene->mesh(0);
        ASSERT_EQ(mesh.triangles.count(), 12);
        for (int t = 0; t < 12; ++t)
            for (int k = 0; k < 3; ++k) {
                const Point3& n = mesh.normals[mesh.triangles[t].normal[k]];
                const float largest = std::max({std::fabs(n.x), std::fabs(n.y), std::fabs(n.z)});
                if (c.smooth)
                    EXPECT_LT(largest, 0.9f) << c.smoothing;  // leaning between the faces
                else
                    EXPECT_NEAR(largest, 1.0f, 1e-6) << c.smoothing;
            }
        // Flat: 6 face normals at 4 points each, smooth: one per point.
        EXPECT_EQ(mesh.normals.count(), c.smooth ? 8 : 24) << c.smoothing;
        EXPECT_EQ(mesh.edge_bits[0], c.diagonal_face_bits) << c.smoothing << " " << c.edge_flags;
        EXPECT_EQ(mesh.edge_material >= 0, (c.edge_flags & 6) != 0);
    }

    // An open quad: the outline is drawn with flag 2, the shared diagonal is not.
    Fixture f;
    f.add("quad.lwo", make_quad_model().bytes());
    LwsWriter s;
    s.object("quad.lwo").edge_flags = 2;
    s.camera("Camera");
    auto scene = f.load(s);
    EXPECT_EQ(scene->mesh(0)->edge_bits[0], 3);  // (c, b), (b, a); not (a, c)
    EXPECT_EQ(scene->mesh(0)->edge_bits[1], 5);  // (d, c), (a, d); not (c, a)
}

TEST(SceneImport, EdgeMaterialPairsAreSharedBetweenEqualSettings) {
    Fixture f;
    f.add("quad.lwo", make_quad_model().bytes());
    LwsWriter s;
    auto& a = s.object("quad.lwo");
    a.edge_flags = 6;
    a.edge_thickness[2] = 3.0f;
    a.edge_color[0] = 1.0f;
    s.object("quad.lwo").edge_flags = 6;  // other thickness and colour
    auto& c = s.object("quad.lwo");
    c = a;
    s.object("quad.lwo").edge_flags = 1;  // silhouette only: no edges here
    s.camera("Camera");
    auto scene = f.load(s);
    // Surface material, two pairs, the white material.
    ASSERT_EQ(scene->materialCount(), 1 + 4 + 1);
    EXPECT_EQ(scene->mesh(0)->edge_material, 1);
    EXPECT_EQ(scene->mesh(1)->edge_material, 3);
    EXPECT_EQ(scene->mesh(2)->edge_material, 1);
    EXPECT_EQ(scene->mesh(3)->edge_material, -1);
    auto* single = dynamic_cast<EdgeMaterial*>(scene->material(1));
    auto* both = dynamic_cast<EdgeMaterial*>(scene->material(2));
    ASSERT_TRUE(single && both);
    EXPECT_FALSE(single->double_sided);
    EXPECT_TRUE(both->double_sided);
    EXPECT_EQ(single->line_width, 3.0f);
    EXPECT_EQ(single->line_color[0], 1.0f);
    EXPECT_EQ(single->line_color[3], 1.0f);
}

TEST(SceneImport, TexturesSlotsAndFunctions) {
    Fixture f;
    LwoModel m = make_quad_model();
    m.clips = {"wood.png", "mask.png", "sky.png"};
    testing_helpers::LwoSurface& surface = m.surfaces[0];
    surface.color_clip = 1;
    surface.alpha_clip = 2;
    surface.reflection_clip = 3;
    surface.wrap_width = 3;
    surface.comment = "TEXFN=add;TEXID=3;ENVFN=replace";
    f.add("quad.lwo", m.bytes());
    LwsWriter s;
    s.object("quad.lwo");
    s.camera("Camera");
    auto scene = f.load(s);
    StdMaterial& mat = *std_material(*scene, 0);
    EXPECT_EQ(mat.mapping.mapping, TextureMapping::kUV);
    EXPECT_STREQ(mat.mapping.uv_map.text(), "uv");
    EXPECT_TRUE(mat.has_alpha_texture);
    EXPECT_TRUE(mat.isTransparent());
    EXPECT_TRUE(mat.clamp_s);
    EXPECT_FALSE(mat.clamp_t);
    EXPECT_EQ(mat.color_function, StdMaterial::kAdd);
    EXPECT_EQ(mat.reflection_function, StdMaterial::kReplace);
    ASSERT_EQ(f.textures.count(), 2);
    const TextureManager::Entry& color = f.textures.entry(mat.color_texture);
    EXPECT_STREQ(color.name.text(), "wood.png");
    EXPECT_STREQ(color.alpha_name.text(), "mask.png");
    EXPECT_EQ(color.slot, 3);
    const TextureManager::Entry& sky = f.textures.entry(mat.reflection_texture);
    EXPECT_STREQ(sky.name.text(), "sky.png");
    EXPECT_EQ(sky.slot, -1);
    EXPECT_EQ(TextureManager::pendingSlot(), -1);
}

TEST(SceneImport, LightsCamerasAndTheSceneSettings) {
    Fixture f;
    LwsWriter s;
    s.frames(5, 95, 24);
    struct Row {
        int type, falloff;
        int32_t engine_type, engine_falloff;
    } rows[] = {{0, 0, Light::kDistant, Light::kNone}, {1, 1, Light::kPoint, Light::kLinearFalloff},
                {2, 2, Light::kSpot, Light::kLinearFalloff}, {3, 3, Light::kPoint, Light::kQuadratic},
                {4, 0, Light::kPoint, Light::kNone}};
    for (const Row& r : rows) {
        auto& l = s.light("L" + std::to_string(r.type));
        l.light_type = r.type;
        l.falloff = r.falloff;
        l.cone_degrees = 45.0f;
        l.intensity = 0.75f;
    }
    auto& cam = s.camera("Near");
    cam.zoom = 2.0f;
    cam.width = 320;
    cam.height = 200;
    s.camera("Far");
    s.current_camera = 1;
    s.backdrop_color[2] = 0.5f;
    s.fog_type = 1;
    s.fog_max = 40.0f;
    s.ambient_intensity = 0.5f;
    auto scene = f.load(s);

    for (int i = 0; i < 5; ++i) {
        Light& l = *scene->light(i);
        EXPECT_EQ(l.type, rows[i].engine_type) << i;
        EXPECT_EQ(l.falloff, rows[i].engine_falloff) << i;
        EXPECT_EQ(l.number, i);
        EXPECT_NEAR(l.cone_angle.channels[0].value, 45.0f, 1e-3);
        EXPECT_EQ(l.intensity.channels[0].value, 0.75f);
    }
    EXPECT_STREQ(scene->camera(0)->name(), "Near");
    EXPECT_EQ(scene->camera(0)->zoom.channels[0].value, 2.0f);
    EXPECT_EQ(scene->camera(0)->frame_width, 320);
    EXPECT_EQ(scene->currentCamera(), 1);
    int32_t first, last;
    float fps;
    scene->getFrameRange(first, last, fps);
    EXPECT_EQ(first, 5);
    EXPECT_EQ(last, 95);
    EXPECT_EQ(fps, 24.0f);
    float r, g, b;
    int32_t mode;
    scene->getClear(r, g, b, mode);
    EXPECT_EQ(b, 0.5f);
    EXPECT_EQ(mode, 3);
    EXPECT_EQ(scene->fog().type, Fog::kLinear);
    EXPECT_EQ(scene->fog().max_distance.channels[0].value, 40.0f);
    EXPECT_EQ(scene->ambientLight().intensity.channels[0].value, 0.5f);
}

TEST(SceneImport, MotionsAreConvertedToEngineSpace) {
    Fixture f;
    f.add("cube.lwo", make_cube_model().bytes());
    LwsWriter s;
    auto& still = s.object("cube.lwo").at(1, 2, 3);
    still.pivot[2] = 1.0f;
    auto& moving = s.object("cube.lwo");
    moving.key(LwsWriter::kPosZ, 0, 0).key(LwsWriter::kPosZ, 1, 4);
    moving.key(LwsWriter::kHeading, 0, 0).key(LwsWriter::kHeading, 1, LwsWriter::radians(90));
    moving.values[LwsWriter::kBank] = LwsWriter::radians(30);
    s.object("cube.lwo").h_controller = 2;  // aligned to its path: keyed motion too
    s.camera("Camera");
    auto scene = f.load(s);

    SceneNode* a = scene->node(SceneNode::kMesh, 0);
    ASSERT_NE(dynamic_cast<StaticMotion*>(a->motion), nullptr);
    // Position (1, 2, -3), shifted by the pivot (0, 0, -1) turned back: z = -3 + 1.
    const Point3 p = local_position(a, 0);
    EXPECT_FLOAT_EQ(p.x, 1.0f);
    EXPECT_FLOAT_EQ(p.y, 2.0f);
    EXPECT_FLOAT_EQ(p.z, -2.0f);

    auto* keyed = dynamic_cast<KeyedMotion*>(scene->node(SceneNode::kMesh, 1)->motion);
    ASSERT_NE(keyed, nullptr);
    EXPECT_FLOAT_EQ(keyed->channels.channels[MotionEnvelope::kPosZ].evaluate(0.5f), -2.0f);
    EXPECT_NEAR(keyed->channels.channels[MotionEnvelope::kHeading].evaluate(1.0f), -90.0f, 1e-3);
    EXPECT_NEAR(keyed->channels.channels[MotionEnvelope::kBank].evaluate(0.0f), 30.0f, 1e-3);
    auto* aligned = dynamic_cast<KeyedMotion*>(scene->node(SceneNode::kMesh, 2)->motion);
    ASSERT_NE(aligned, nullptr);
    EXPECT_EQ(aligned->heading_controller, KeyedMotion::kAlignToPath);
}

TEST(SceneImport, LinksBonesAndSkinning) {
    Fixture f;
    LwoModel cube = make_cube_model();
    cube.weight_maps.push_back({"arm", std::vector<float>(8, 1.0f)});
    f.add("cube.lwo", cube.bytes());
    LwsWriter s;
    auto& body = s.object("cube.lwo");
    auto& upper = s.bone("Upper");
    upper.parent_to(body);
    upper.rest_length = 2.0f;
    upper.weight_map = "arm";
    auto& lower = s.bone("Lower");
    lower.parent_to(upper);
    lower.rest_position[2] = 2.0f;
    auto& lamp = s.light("Lamp");
    auto& hat = s.object("cube.lwo");
    hat.parent_to(lamp);
    s.camera("Camera").target_to(body);
    auto scene = f.load(s);

    SceneNode* root = scene->root();
    SceneNode* body_node = scene->node(SceneNode::kMesh, 0);
    SceneNode* upper_node = scene->node(SceneNode::kBone, 0);
    SceneNode* lower_node = scene->node(SceneNode::kBone, 1);
    EXPECT_EQ(body_node->parent, root);
    EXPECT_EQ(upper_node->parent, body_node);
    EXPECT_EQ(lower_node->parent, upper_node);
    EXPECT_EQ(scene->node(SceneNode::kMesh, 1)->parent, scene->node(SceneNode::kLight, 0));
    EXPECT_EQ(scene->node(SceneNode::kCamera, 0)->target, body_node);
    ASSERT_EQ(scene->boneCount(), 2);
    EXPECT_STREQ(scene->bones()[1]->name(), "Lower");
    EXPECT_EQ(scene->bones()[0]->rest_length, 2.0f);
    // The lower bone's rest inverse undoes its place 2 further along (mirrored) z.
    EXPECT_NEAR(scene->bones()[1]->rest_inverse.m[14], 2.0f, 1e-5);

    // The body carries the bones: deformable, skinned by both.
    auto* body_mesh = dynamic_cast<DeformableMesh*>(scene->mesh(0));
    ASSERT_NE(body_mesh, nullptr);
    EXPECT_EQ(body_mesh->base_positions.count(), 8);
    ASSERT_EQ(body_mesh->deformers.count(), 1);
    auto* skin = dynamic_cast<SkinDeform*>(body_mesh->deformers[0]);
    ASSERT_NE(skin, nullptr);
    ASSERT_EQ(skin->skin.influences.count(), 2);
    EXPECT_EQ(skin->skin.influences[0].bone, 0);
    EXPECT_EQ(skin->skin.influences[1].bone, 1);
    for (int v = 0; v < 8; ++v)
        EXPECT_NEAR(skin->skin.influences[0].weights[v] + skin->skin.influences[1].weights[v], 1.0f, 1e-5);
    // The normals can be rebuilt: every one lists at least its own triangle.
    int32_t at = 0;
    for (int32_t n = 0; n < body_mesh->normals.count(); ++n) {
        ASSERT_LT(at, body_mesh->normal_lists.count());
        EXPECT_GE(body_mesh->normal_lists[at], 1);
        at += 1 + body_mesh->normal_lists[at];
    }
    EXPECT_EQ(at, body_mesh->normal_lists.count());
    EXPECT_EQ(dynamic_cast<DeformableMesh*>(scene->mesh(1)), nullptr);
}

TEST(SceneImport, MorphTargetsFollowTheirChainOnce) {
    Fixture f;
    f.add("cube.lwo", make_cube_model().bytes());
    LwsWriter s;
    s.object("cube.lwo").extra = "MorphTarget 2\nMTSEMorphing 1\nMorphAmount 0.5\n";
    s.object("cube.lwo").extra = "MorphTarget 3\n";
    s.object("cube.lwo").extra = "MorphTarget 2\n";  // back to the second: the chain ends
    s.camera("Camera");
    auto scene = f.load(s);
    auto* mesh = dynamic_cast<DeformableMesh*>(scene->mesh(0));
    ASSERT_NE(mesh, nullptr);
    ASSERT_EQ(mesh->morph_targets.count(), 2);
    EXPECT_EQ(mesh->morph_targets[0], 1);
    EXPECT_EQ(mesh->morph_targets[1], 2);
    auto* morph = dynamic_cast<MorphDeform*>(mesh->deformers[0]);
    ASSERT_NE(morph, nullptr);
    EXPECT_EQ(morph->morph.amount.channels[0].value, 0.5f);
}

TEST(SceneImport, LoopsInParentsAndTargetsAreBroken) {
    Fixture f;
    f.add("cube.lwo", make_cube_model().bytes());
    LwsWriter s;
    auto& a = s.object("cube.lwo");
    auto& b = s.object("cube.lwo");
    a.parent_to(b);
    b.parent_to(a);
    auto& c = s.object("cube.lwo");
    auto& child = s.object("cube.lwo");
    child.parent_to(c);
    c.target_to(child);  // aimed at its own child
    s.camera("Camera");
    auto scene = f.load(s);
    SceneNode* na = scene->node(SceneNode::kMesh, 0);
    SceneNode* nb = scene->node(SceneNode::kMesh, 1);
    EXPECT_EQ(na->parent, nb);
    EXPECT_EQ(nb->parent, scene->root());
    EXPECT_EQ(scene->node(SceneNode::kMesh, 2)->target, nullptr);
    EXPECT_EQ(scene->node(SceneNode::kMesh, 3)->parent, scene->node(SceneNode::kMesh, 2));
}

TEST(SceneImport, ErrorsAreWrappedWithTheirReason) {
    const std::string parse = "Exception while loading and parsing LightWave scene file!\n";
    const std::string data = "Exception while importing LightWave scene data!\n";
    struct Row {
        const char* what;
        std::string message;
    } rows[] = {
        {"missing object", parse + "LWSC3-Parser (scene.lws): Error importing mesh: LWO2-Parser (none.lwo): Unable to load file!"},
        {"missing clip", data + "Image clip 4 not present!"},
        {"unloadable texture", data + "Unable to load texture \"missing.png\" in \"quad.lwo\""},
        {"unknown item type", data + "Unknown LightWave item type 5"},
        {"bone not found", data + "Bone 0x40050000 not found!"},
        {"no such light", data + "No such light node! (3)"},
        {"no camera", data + "Can't enable camera. No cameras in this scene."},
        {"displacement", data + "Unable to load displacement texture \"missing.png\" in \"quad\""},
    };
    for (const Row& r : rows) {
        Fixture f;
        LwoModel quad = make_quad_model();
        quad.clips = {"missing.png"};
        const std::string what = r.what;
        if (what == "missing clip") quad.surfaces[0].color_clip = 4;
        if (what == "unloadable texture") quad.surfaces[0].color_clip = 1;
        f.add("quad.lwo", quad.bytes());
        LwsWriter s;
        auto& item = s.object(what == "missing object" ? "none.lwo" : "quad.lwo");
        if (what == "unknown item type") item.parent_number = 0x50000000u;
        if (what == "bone not found") item.parent_number = 0x40050000u;
        if (what == "no such light") item.parent_number = 0x20000003u;
        if (what == "displacement")
            item.extra = "DisplacementMaps\n{ TextureBlock\n  Texture\n    { ImageMap\n    }\n"
                         "    { Image\n      { Clip\n        { Still\n          missing.png\n        }\n"
                         "      }\n    }\n  }\n}\n";
        if (what != "no camera") s.camera("Camera");
        EXPECT_EQ(f.error(s), r.message) << r.what;
    }
}

// Under the display: the imported cube, lit from the camera's side, appears in the
// middle of the picture, and its keyed motion carries it out of the middle.
TEST(SceneImport, ImportedLitCubeRendersWhereTheCameraLooks) {
    gltest::DevicePtr device = gltest::open_windowed(64, 64);
    if (!device) GTEST_SKIP() << "no OpenGL window";
    device->activate();
    glViewport(0, 0, 64, 64);
    glDisable(GL_SCISSOR_TEST);

    Fixture f;
    LwoModel cube = make_cube_model(0.5f);
    cube.surfaces[0].color[0] = cube.surfaces[0].color[1] = cube.surfaces[0].color[2] = 1.0f;
    f.add("cube.lwo", cube.bytes());
    LwsWriter s;
    s.frames(0, 30, 30);
    s.object("cube.lwo").key(LwsWriter::kPosX, 0, 0).key(LwsWriter::kPosX, 1, 3);
    s.light("Sun").light_type = 0;  // distant, shining along +z like the camera looks
    auto& cam = s.camera("Camera").at(0, 0, -5);
    cam.width = cam.height = 64;
    auto scene = f.load(s);

    auto render = [&](float time) {
        HMatrix p;
        scene->camera(0)->projection(p, time);
        glMatrixMode(GL_PROJECTION);
        glLoadMatrixf(p.m);
        scene->render(time);
    };
    render(0.0f);
    EXPECT_GT(gltest::read_pixel(32, 32)[0], 150) << "the cube's lit front in the middle";
    EXPECT_TRUE(gltest::near_colour(gltest::read_pixel(2, 32), 0, 0, 0)) << "backdrop at the side";
    render(1.0f);
    EXPECT_TRUE(gltest::near_colour(gltest::read_pixel(32, 32), 0, 0, 0)) << "moved away";
}
