#include "engine/SceneImportLWS.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <strings.h>
#include <unordered_map>
#include <utility>
#include <vector>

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
#include "engine/SceneNode.h"
#include "engine/SkinDeformer.h"
#include "engine/StaticMotion.h"
#include "engine/StdMaterial.h"
#include "engine/TextureManager.h"
#include "lightwave/LWObject.h"
#include "lightwave/LWScene.h"
#include "support/FileSourceC.h"
#include "support/RuntimeException.h"

namespace vexcode {

using namespace importlw;

namespace {

constexpr float kDegrees = 57.29578f;

// Heading and pitch turn the other way in a right-handed space; bank keeps its sense.
void convertAngles(const float in[3], float out[3]) {
    out[0] = in[0] * -kDegrees;
    out[1] = in[1] * -kDegrees;
    out[2] = in[2] * kDegrees;
}

// The nine channels in engine units: z mirrored, angles in degrees.
void convertChannels(const MotionEnvelope& in, MotionEnvelope& out) {
    out = in;
    out.channels[MotionEnvelope::kPosZ].scale(-1.0f);
    out.channels[MotionEnvelope::kHeading].scale(-kDegrees);
    out.channels[MotionEnvelope::kPitch].scale(-kDegrees);
    out.channels[MotionEnvelope::kBank].scale(kDegrees);
}

// Texture transforms keep z but turn the rotation channels into degrees.
void convertTransform(MotionEnvelope& transform) {
    transform.channels[3].scale(kDegrees);
    transform.channels[4].scale(-kDegrees);
    transform.channels[5].scale(kDegrees);
}

// The value of an option key in a comment: what follows `key` up to ";" or the end,
// at most 32 characters. False when the key is absent.
bool optionValue(const char* text, const char* key, char out[33]) {
    const char* at = std::strstr(text, key);
    if (!at) return false;
    at += std::strlen(key);
    int n = 0;
    while (at[n] && at[n] != ';' && n < 32) {
        out[n] = at[n];
        ++n;
    }
    out[n] = 0;
    return true;
}

int32_t slotOption(const char* text, const char* key) {
    char value[33];
    if (!optionValue(text, key, value)) return -1;
    char* end = nullptr;
    long n = std::strtol(value, &end, 10);
    if (end == value) return -1;
    return n >= 0 && n <= 9 ? int32_t(n) : -1;
}

int32_t functionOption(const char* text, const char* key) {
    char value[33];
    if (!optionValue(text, key, value)) return StdMaterial::kMultiply;
    static const char* const kNames[] = {"REPLACE", "DECAL", "BLEND", "MUL", "ADD"};
    for (int32_t i = 0; i < 5; ++i)
        if (!strcasecmp(value, kNames[i])) return i;
    return StdMaterial::kMultiply;
}

const LWClip* clipAt(const LWObject& object, uint32_t number) {
    return number >= 1 && number <= uint32_t(object.clips.count()) ? object.clips[int32_t(number - 1)] : nullptr;
}

// Clip numbers only mean something inside their object, so two surfaces of different
// objects that name "clip 1" are alike only when the clips name the same picture.
bool sameClip(const LWObject& oa, uint32_t a, const LWObject& ob, uint32_t b) {
    if (a != b) return false;
    const LWClip* ca = clipAt(oa, a);
    const LWClip* cb = clipAt(ob, b);
    if (!ca || !cb) return ca == cb;
    return ca->type == cb->type && ca->still_name == cb->still_name;
}

bool sameBlock(const LWObject& oa, const LWTextureBlock& a, const LWObject& ob, const LWTextureBlock& b) {
    return a.ordinal == b.ordinal && a.enabled == b.enabled && a.channel == b.channel &&
           a.opacity_type == b.opacity_type && a.opacity == b.opacity && a.displacement_axis == b.displacement_axis &&
           a.transform == b.transform && a.reference_object == b.reference_object &&
           a.coordinate_system == b.coordinate_system && a.projection == b.projection &&
           a.major_axis == b.major_axis && sameClip(oa, a.image, ob, b.image) && a.wrap_width == b.wrap_width &&
           a.wrap_height == b.wrap_height && a.wrap_width_amount == b.wrap_width_amount &&
           a.wrap_height_amount == b.wrap_height_amount && a.uv_map_name == b.uv_map_name;
}

bool sameSurface(const LWObject& oa, const LWSurface& a, const LWObject& ob, const LWSurface& b) {
    if (!(a.name == b.name && a.comment == b.comment && a.color == b.color && a.diffuse == b.diffuse &&
          a.luminosity == b.luminosity && a.specular == b.specular && a.reflection == b.reflection &&
          a.transparency == b.transparency && a.translucency == b.translucency && a.glossiness == b.glossiness &&
          a.sharpness == b.sharpness && a.bump == b.bump && a.double_sided == b.double_sided &&
          a.max_smoothing_angle == b.max_smoothing_angle && a.reflection_options == b.reflection_options &&
          sameClip(oa, a.reflection_image, ob, b.reflection_image) &&
          a.reflection_seam_angle == b.reflection_seam_angle && a.refractive_index == b.refractive_index &&
          sameClip(oa, a.refraction_image, ob, b.refraction_image) &&
          a.transparency_options == b.transparency_options && a.color_highlights == b.color_highlights &&
          a.color_filter == b.color_filter && a.additive_transparency == b.additive_transparency &&
          a.blocks.count() == b.blocks.count()))
        return false;
    for (int32_t i = 0; i < a.blocks.count(); ++i)
        if (!sameBlock(oa, *a.blocks[i], ob, *b.blocks[i])) return false;
    return true;
}

bool sameEdges(const LWObjectItem& a, const LWObjectItem& b) {
    for (int i = 0; i < 5; ++i)
        if (a.edge_thickness[i] != b.edge_thickness[i]) return false;
    for (int i = 0; i < 3; ++i)
        if (a.edge_color[i] != b.edge_color[i]) return false;
    return a.edge_flags == b.edge_flags && a.edges_z_scale == b.edges_z_scale &&
           a.unseen_by_camera == b.unseen_by_camera;
}

// Appends to a scene list and hands ownership over only once the append succeeded.
template <typename T, typename Add>
int32_t handOver(std::unique_ptr<T>& owned, Add add) {
    int32_t index = add(owned.get());
    owned.release();
    return index;
}

}  // namespace

SurfaceOptions SurfaceOptions::parse(const char* comment) {
    SurfaceOptions o;
    const char* text = comment ? comment : "";
    o.texture_slot = slotOption(text, "TEXID=");
    o.texture_function = functionOption(text, "TEXFN=");
    o.reflection_slot = slotOption(text, "ENVID=");
    o.reflection_function = functionOption(text, "ENVFN=");
    return o;
}

SceneImportLWS::SceneImportLWS(Scene& scene, LWScene& source) : scene_(scene), lw_(source) {}

SceneImportLWS::~SceneImportLWS() = default;

ItemMotion* SceneImportLWS::makeMotion(const LWItem& item) {
    bool keyed = item.h_controller != 0 || item.p_controller != 0 || item.b_controller != 0 || item.target != 0;
    for (const Envelope& c : item.motion.channels) keyed = keyed || c.keys.count() > 0;
    std::unique_ptr<KeyedMotion> motion(new KeyedMotion);
    motion->pivot_position = {item.pivot_position[0], item.pivot_position[1], -item.pivot_position[2]};
    convertAngles(item.pivot_rotation, motion->pivot_rotation);
    convertChannels(item.motion, motion->channels);
    if (!keyed) return StaticMotion::fromChannels(motion->channels, motion->pivot_position, motion->pivot_rotation);
    motion->heading_controller = item.h_controller == 1 || item.h_controller == 2 ? item.h_controller : 0;
    motion->pitch_controller = item.p_controller == 1 || item.p_controller == 2 ? item.p_controller : 0;
    return motion.release();
}

void SceneImportLWS::convert() {
    // Ambient light.
    {
        std::unique_ptr<AmbientLight> ambient(new AmbientLight);
        ambient->global_intensity = lw_.global_light_intensity;
        ambient->color = lw_.ambient_color;
        ambient->intensity = lw_.ambient_intensity;
        scene_.setAmbientLight(ambient.release());
    }
    convertMaterials();
    convertBones();

    // Objects that carry bones get deformable meshes. An object's number holds its
    // position, so each bone marks its parent directly.
    object_has_bones_.assign(size_t(lw_.objects.count()), 0);
    for (const LWBoneItem* b : lw_.bones) {
        const uint32_t o = b->parent - 0x10000000u;
        if (o < uint32_t(lw_.objects.count()) && lw_.objects[int32_t(o)]->number == b->parent)
            object_has_bones_[o] = 1;
    }

    edge_pairs_.clear();
    edge_pairs_by_key_.clear();
    for (int32_t o = 0; o < lw_.objects.count(); ++o) convertObject(*lw_.objects[o], o);
    for (const LWCameraItem* c : lw_.cameras) convertCamera(*c);
    for (int32_t l = 0; l < lw_.lights.count(); ++l) convertLight(*lw_.lights[l], l);

    linkAll();
    breakTargetLoops();
}

// ---- materials -----------------------------------------------------------------

void SceneImportLWS::convertMaterials() {
    first_material_.clear();
    surface_material_.clear();
    // Where each global surface number came from, to compare with later ones. Only
    // surfaces of the same name can be equal, so they are looked up by name.
    BufferT<int32_t> seen_object, seen_surface;
    std::unordered_multimap<std::string, int32_t> by_name;
    int32_t global = 0;
    for (int32_t o = 0; o < lw_.meshes.count(); ++o) {
        const LWObject& object = *lw_.meshes[o];
        first_material_.append(global);
        for (int32_t s = 0; s < object.surfaces.count(); ++s, ++global) {
            const LWSurface& surface = *object.surfaces[s];
            const std::string name(surface.name.text(), size_t(surface.name.length()));
            int32_t material = -1;
            const auto range = by_name.equal_range(name);
            for (auto it = range.first; it != range.second && material < 0; ++it) {
                const int32_t g = it->second;
                const LWObject& other = *lw_.meshes[seen_object[g]];
                if (sameSurface(other, *other.surfaces[seen_surface[g]], object, surface))
                    material = surface_material_[g];
            }
            by_name.emplace(name, global);
            if (material < 0) {
                std::unique_ptr<StdMaterial> m(makeMaterial(object, surface));
                material = handOver(m, [&](Material* p) { return scene_.addMaterial(p); });
            }
            surface_material_.append(material);
            seen_object.append(o);
            seen_surface.append(s);
        }
    }
}

StdMaterial* SceneImportLWS::makeMaterial(const LWObject& object, const LWSurface& surface) {
    std::unique_ptr<StdMaterial> m(new StdMaterial);
    m->setName(surface.name.text());
    m->double_sided = surface.double_sided;
    m->color = surface.color;
    m->luminosity = surface.luminosity;
    m->diffuse = surface.diffuse;
    m->specular = surface.specular;
    m->glossiness = surface.glossiness;
    m->reflection_amount = surface.reflection;
    m->transparency_amount = surface.transparency;
    const SurfaceOptions options = SurfaceOptions::parse(surface.comment.text());

    int32_t alpha_clip = 0;
    for (const LWTextureBlock* b : surface.blocks)
        if (b->enabled && b->channel == 6 && b->image != 0) {
            alpha_clip = int32_t(b->image > 0x7FFFFFFFu ? 0x7FFFFFFF : b->image);
            break;
        }

    // Of the colour blocks the renderer can draw, the last one is the texture.
    const LWTextureBlock* color = nullptr;
    for (const LWTextureBlock* b : surface.blocks)
        if (b->enabled && b->channel == 0 && b->image != 0 && (b->projection == 0 || b->projection == 5)) color = b;
    if (color) {
        m->mapping.uv_map = color->uv_map_name;
        TextureManager::setPendingSlot(options.texture_slot);
        m->color_texture = loadTexture(object, color->image, alpha_clip);
        if (alpha_clip > 0) m->has_alpha_texture = true;
        m->color_function = options.texture_function;
        m->mapping.world_coordinates = color->coordinate_system == 1;
        m->clamp_s = color->wrap_width == 3;
        m->clamp_t = color->wrap_height == 3;
        m->planar_axis = color->major_axis;
        m->texture_transform = color->transform;
        convertTransform(m->texture_transform);
        m->mapping.mapping = color->projection == 5 ? TextureMapping::kUV : TextureMapping::kPlanar;
    }
    if (surface.reflection_image != 0) {
        TextureManager::setPendingSlot(options.reflection_slot);
        m->reflection_texture = loadTexture(object, surface.reflection_image, 0);
        m->reflection_function = options.reflection_function;
    }
    return m.release();
}

int32_t SceneImportLWS::loadTexture(const LWObject& object, uint32_t clip, int32_t alpha_clip) {
    // The slot asked for belongs to this load only, also when it fails early.
    const int32_t slot = TextureManager::pendingSlot();
    TextureManager::setPendingSlot(-1);
    const LWClip* c = clipAt(object, clip);
    if (!c) VX_THROW("Image clip %d not present!", int32_t(clip > 0x7FFFFFFFu ? 0x7FFFFFFF : clip));
    if (c->type != LWClip::kStill) VX_THROW("Unsupported image clip type (%u) in clip %d", unsigned(c->type), int32_t(clip));
    TextureManager* textures = scene_.textureManager();
    if (alpha_clip <= 0) {
        TextureManager::setPendingSlot(slot);
        const int32_t handle = textures ? textures->load(c->still_name.text(), TextureManager::kColorTexture) : 0;
        TextureManager::setPendingSlot(-1);
        if (!handle) VX_THROW("Unable to load texture \"%s\" in \"%s\"", c->still_name.text(), object.file_name.text());
        return handle;
    }
    const LWClip* a = clipAt(object, uint32_t(alpha_clip));
    if (!a) VX_THROW("Image clip %d not present!", alpha_clip);
    if (a->type != LWClip::kStill) VX_THROW("Unsupported image clip type (%u) in clip %d", unsigned(a->type), alpha_clip);
    TextureManager::setPendingSlot(slot);
    const int32_t handle = textures ? textures->loadWithAlpha(c->still_name.text(), a->still_name.text(),
                                                              TextureManager::kColorTexture)
                                    : 0;
    TextureManager::setPendingSlot(-1);
    if (!handle)
        VX_THROW("Unable to load textures \"%s\" and/or \"%s\" in \"%s\"", c->still_name.text(), a->still_name.text(),
                 object.file_name.text());
    return handle;
}

// ---- bones ---------------------------------------------------------------------

void SceneImportLWS::convertBones() {
    bone_items_.clear();
    bones_.clear();
    bone_index_.clear();
    bone_children_.clear();
    for (int32_t i = 0; i < lw_.bones.count(); ++i) {
        const LWBoneItem& item = *lw_.bones[i];
        std::unique_ptr<ItemMotion> motion(makeMotion(item));
        std::unique_ptr<SceneNode> node(new SceneNode(SceneNode::kBone, i, motion.get()));
        motion.release();
        handOver(node, [&](SceneNode* n) { return scene_.addBoneNode(n); });
        bone_items_.append(int32_t(item.number));
        // The last bone of a number is the one its number finds.
        bone_index_[item.number] = i;
        bone_children_[item.parent].push_back(i);
        std::unique_ptr<Bone> bone(new Bone);
        bone->setName(item.name.text());
        bone->rest_length = item.rest_length;
        Bone* made = bone.get();
        handOver(bone, [&](Bone* b) { return scene_.addBone(b); });
        bones_.append(made);
    }
}

// ---- objects -------------------------------------------------------------------

void SceneImportLWS::convertObject(const LWObjectItem& item, int32_t item_index) {
    const bool has_bones = item_index >= 0 && size_t(item_index) < object_has_bones_.size() &&
                           object_has_bones_[size_t(item_index)] != 0;
    bool image_displacement = false;
    for (const LWDisplacementTexture* t : item.displacements) image_displacement = image_displacement || t->kind == 0;
    const bool null_object = item.mesh < 0 || item.mesh >= lw_.meshes.count();
    const bool deformable = !null_object && (image_displacement || item.morph_target >= 0 || has_bones);

    std::unique_ptr<MeshStdLW> owned(deformable ? new DeformableMesh : new MeshStdLW);
    MeshStdLW& mesh = *owned;
    const int32_t mesh_index = handOver(owned, [&](MeshStdLW* m) { return scene_.addMesh(m); });
    std::unique_ptr<ItemMotion> motion(makeMotion(item));
    std::unique_ptr<SceneNode> node(new SceneNode(SceneNode::kMesh, mesh_index, motion.get()));
    motion.release();
    handOver(node, [&](SceneNode* n) { return scene_.addMeshNode(n); });
    mesh.setName(item.name.text());
    if (null_object) return;

    const LWObject& object = *lw_.meshes[item.mesh];
    if (item.layer < 0 || item.layer >= object.layers.count()) VX_THROW("Illegal layer index %d", item.layer);
    const LWLayer& layer = *object.layers[item.layer];
    mesh.unseen_by_camera = item.unseen_by_camera;
    mesh.dissolve = item.dissolve;

    try {
        buildGeometry(item, mesh, deformable);
    } catch (const RuntimeException& e) {
        throw RuntimeException(SourceLoc{e.source_file(), e.line()}, "While generating normals for mesh \"%s\": %s",
                               mesh.name(), e.message());
    }
    // The file's box, widened to every point: a box that is missing or too small would
    // cull a visible mesh.
    mesh.bounds_min[0] = layer.bbox_min[0];
    mesh.bounds_min[1] = layer.bbox_min[1];
    mesh.bounds_min[2] = -layer.bbox_min[2];
    mesh.bounds_max[0] = layer.bbox_max[0];
    mesh.bounds_max[1] = layer.bbox_max[1];
    mesh.bounds_max[2] = -layer.bbox_max[2];
    for (int a = 0; a < 3; ++a)
        if (mesh.bounds_min[a] > mesh.bounds_max[a]) std::swap(mesh.bounds_min[a], mesh.bounds_max[a]);
    for (const Point3& p : mesh.points) {
        const float c[3] = {p.x, p.y, p.z};
        for (int a = 0; a < 3; ++a) {
            if (c[a] < mesh.bounds_min[a]) mesh.bounds_min[a] = c[a];
            if (c[a] > mesh.bounds_max[a]) mesh.bounds_max[a] = c[a];
        }
    }

    if (deformable) buildDeformers(item, mesh);
    buildEdges(item, mesh, item_index);
}

namespace {

// The steps that turn one object layer into a mesh's geometry: points, triangles by
// fan with their face normals, groups by material, the triangles at each point, corner
// normals and edge bits, UV maps and, for a deformable mesh, the face normals behind
// each corner normal. The working lists live here from one step to the next. This is
// the import's hot path for a layer of millions of polygons: bench_compare's import
// times it, and its digest shows that the mesh made is the same.
class GeometryBuild {
public:
    GeometryBuild(const LWObject& object, const LWLayer& layer, const int32_t* surface_material, MeshStdLW& mesh,
                  bool deformable, int32_t edge_flags)
        : object_(object),
          layer_(layer),
          surface_material_(surface_material),
          mesh_(mesh),
          deformable_(deformable),
          edge_flags_(edge_flags),
          point_count_(layer.points.count()),
          surface_count_(object.surfaces.count()) {}

    void run() {
        copyPoints();
        reserveTriangles();
        fanTriangles();
        groupByMaterial();
        indexTrianglesAtPoints();
        reserveNormals();
        cornerNormalsAndEdges();
        finishUVMaps();
        if (deformable_) recordNormalSources();
    }

private:
    // Where many triangles meet at one point (a fan, a pole, a hostile file), comparing
    // every pair there grows with the square of their number. There the corner normal
    // is kept per (face normal, smoothing limit), each made once, and a point whose
    // normals all lie within the limit of each other takes their sum without pairing.
    struct Crowded {
        Point3 total{};
        float spread_cos = -1.0f;  // cosine of twice the widest angle from the mean
        std::unordered_map<std::string, int32_t> made;  // face normal and limit -> normal
    };
    static constexpr int32_t kCrowdedPoint = 64;

    void copyPoints();
    void reserveTriangles();
    void fanTriangles();
    void groupByMaterial();
    void indexTrianglesAtPoints();
    void reserveNormals();
    void cornerNormalsAndEdges();
    struct NormalChains;
    // Inlined into its loop: a call per corner costs about a twentieth of the import of
    // a layer that fits the cache (bench_compare's 100k import).
    [[gnu::always_inline]] inline int32_t cornerNormal(NormalChains& chains, int32_t t, int32_t p, float limit);
    uint8_t edgeBits(int32_t t, float limit) const;
    Crowded& crowdAt(int32_t p);
    void finishUVMaps();
    void recordNormalSources();

    // The smoothing limit (a cosine) of the triangle's surface.
    float threshold(int32_t t) const { return surface_cosine_[size_t(surface_of_[t])]; }
    float dot(int32_t a, int32_t b) const {
        const Point3& u = face_normal_[a];
        const Point3& v = face_normal_[b];
        return u.x * v.x + u.y * v.y + u.z * v.z;
    }

    const LWObject& object_;
    const LWLayer& layer_;
    const int32_t* surface_material_;  // per surface of the object: its material
    MeshStdLW& mesh_;
    const bool deformable_;
    const int32_t edge_flags_;
    const int32_t point_count_;
    const int32_t surface_count_;
    int32_t tri_count_ = 0;

    std::vector<float> surface_cosine_;  // per surface: cosine of its smoothing limit
    BufferT<Point3> face_normal_;        // per triangle
    BufferT<int32_t> surface_of_;        // per triangle: its surface, as numbered in the object
    std::vector<std::unique_ptr<MeshStdLW::UVMap>> uvs_;  // per UV map of the layer, until handed over
    // Triangles at each point (compressed rows): those at p are at_point_[first_at_[p]]
    // up to first_at_[p + 1]; -1 fills the place of a point that a triangle holds twice.
    BufferT<int32_t> first_at_, at_point_;
    // Equal normals at one point are found along a chain per point.
    struct NormalChains {
        BufferT<int32_t> last_at;   // per point: newest normal made there, -1 none
        BufferT<int32_t> previous;  // per normal: the one made before it at its point
        BufferT<int32_t> made_by;   // per normal: triangle, point (deformable meshes only)
    };
    NormalChains chains_;
    std::unordered_map<int32_t, Crowded> crowded_;
};

void GeometryBuild::copyPoints() {
    mesh_.points.reserve(point_count_);
    for (const LWPoint& p : layer_.points) mesh_.points.append(Point3{p.x, p.y, -p.z});
}

// Room for every triangle at once: growing these lists step by step copies them over
// and over for a large layer. The smoothing limit is taken once per surface rather
// than once per polygon.
void GeometryBuild::reserveTriangles() {
    surface_cosine_.resize(size_t(std::max(surface_count_, 0)));
    for (int32_t s = 0; s < surface_count_; ++s)
        surface_cosine_[size_t(s)] = std::cos(object_.surfaces[s]->max_smoothing_angle);
    int64_t expected = 0;
    for (const LWPolygon& poly : layer_.faces)
        if (poly.corner_count >= 3) expected += poly.corner_count - 2;
    if (expected > 0x7FFFFFFF / 3) VX_THROW("Too many triangles in layer (%lld)", (long long)expected);
    const int32_t n = int32_t(expected);
    mesh_.triangles.reserve(n);
    face_normal_.reserve(n);
    surface_of_.reserve(n);
    for (const LWUVMap* map : layer_.uv_maps) {
        uvs_.push_back(std::make_unique<MeshStdLW::UVMap>());
        uvs_.back()->name = map->name;
        uvs_.back()->corners.reserve(3 * n);
    }
    mesh_.edge_bits.reserve(n);
}

// A polygon's normal from corners b, e and the first; a degenerate choice moves e back
// and b forward in turn until one spans a plane. False when none does.
bool polygonNormal(const Point3* pts, const uint32_t* c, int32_t n, Point3& normal) {
    int32_t b = 1, e = n - 1;
    bool move_e = true;
    while (b < e) {
        const Point3& pb = pts[c[b]];
        const Point3& pe = pts[c[e]];
        const Point3& p0 = pts[c[0]];
        const float ux = pb.x - pe.x, uy = pb.y - pe.y, uz = pb.z - pe.z;
        const float vx = p0.x - pe.x, vy = p0.y - pe.y, vz = p0.z - pe.z;
        const float nx = uy * vz - uz * vy, ny = uz * vx - ux * vz, nz = ux * vy - uy * vx;
        const float len = std::sqrt(nx * nx + ny * ny + nz * nz);
        if (len > 0.0f && std::isfinite(len)) {
            normal = {nx / len, ny / len, nz / len};
            return true;
        }
        if (move_e)
            --e;
        else
            ++b;
        move_e = !move_e;
    }
    return false;
}

// Triangles by fan, with their polygon's normal and surface (which gives the material
// and the smoothing threshold), and per UV map the pair each corner uses. Polygons
// with fewer than three corners, an unknown surface, corners outside the layer or no
// plane are left out.
void GeometryBuild::fanTriangles() {
    // Appended to as locals, for the reason given in cornerNormalsAndEdges.
    BufferT<Point3> face_normal = std::move(face_normal_);
    BufferT<int32_t> surface_of = std::move(surface_of_);
    const Point3* pts = mesh_.points.data();
    for (const LWPolygon& poly : layer_.faces) {
        const int32_t n = poly.corner_count;
        if (n < 3 || poly.surface >= surface_count_) continue;
        if (int64_t(poly.first) + n > layer_.corners.count() || poly.first < 0) continue;
        const uint32_t* c = layer_.corners.data() + poly.first;
        bool inside = true;
        for (int32_t k = 0; k < n; ++k) inside = inside && c[k] < uint32_t(point_count_);
        if (!inside) continue;
        Point3 normal;
        if (!polygonNormal(pts, c, n, normal)) continue;
        const int32_t s = int32_t(poly.surface);
        for (int32_t k = 1; k + 1 < n; ++k) {
            MeshStdLW::Triangle t;
            t.point[0] = int32_t(c[k + 1]);
            t.point[1] = int32_t(c[k]);
            t.point[2] = int32_t(c[0]);
            t.normal[0] = t.normal[1] = t.normal[2] = -1;
            mesh_.triangles.append(t);
            face_normal.append(normal);
            surface_of.append(s);
            for (size_t u = 0; u < uvs_.size(); ++u) {
                const LWUVMap& map = *layer_.uv_maps[int32_t(u)];
                BufferT<int32_t>& out = uvs_[u]->corners;
                for (const int32_t at : {poly.first + k + 1, poly.first + k, poly.first}) {
                    uint32_t index = at < map.corner_uv.count() ? map.corner_uv[at] : 0;
                    if (index >= uint32_t(map.uvs.count())) index = 0;
                    out.append(int32_t(index));
                }
            }
        }
    }
    face_normal_ = std::move(face_normal);
    surface_of_ = std::move(surface_of);
    tri_count_ = mesh_.triangles.count();
}

// Groups in material order, only for materials that got triangles. Counted per
// surface of this object, not per material of the scene: a scene of many items has
// many materials, and each item would pay for all of them. Surfaces that are alike
// share a material and so a group.
void GeometryBuild::groupByMaterial() {
    std::vector<int32_t> per_surface(size_t(std::max(surface_count_, 0)), 0);
    for (int32_t t = 0; t < tri_count_; ++t) ++per_surface[size_t(surface_of_[t])];
    std::vector<std::pair<int32_t, int32_t>> used;  // material, triangle count
    for (int32_t s = 0; s < surface_count_; ++s)
        if (per_surface[size_t(s)] > 0) used.emplace_back(surface_material_[s], per_surface[size_t(s)]);
    std::sort(used.begin(), used.end());
    std::vector<int32_t> group_material;  // ascending, one per group
    for (size_t i = 0; i < used.size();) {
        MeshStdLW::Group g;
        g.material = used[i].first;
        int32_t count = 0;
        size_t j = i;
        for (; j < used.size() && used[j].first == g.material; ++j) count += used[j].second;
        g.triangles.reserve(count);
        group_material.push_back(g.material);
        mesh_.groups.append(std::move(g));
        i = j;
    }
    std::vector<int32_t> group_of_surface(size_t(std::max(surface_count_, 0)), -1);
    for (int32_t s = 0; s < surface_count_; ++s) {
        if (per_surface[size_t(s)] == 0) continue;
        group_of_surface[size_t(s)] = int32_t(
            std::lower_bound(group_material.begin(), group_material.end(), surface_material_[s]) -
            group_material.begin());
    }
    for (int32_t t = 0; t < tri_count_; ++t)
        mesh_.groups[group_of_surface[size_t(surface_of_[t])]].triangles.append(t);
}

void GeometryBuild::indexTrianglesAtPoints() {
    first_at_.reserve(point_count_ + 1);
    first_at_.append(point_count_ + 1, 0);
    for (const MeshStdLW::Triangle& t : mesh_.triangles)
        for (int k = 0; k < 3; ++k) ++first_at_[t.point[k] + 1];
    for (int32_t p = 0; p < point_count_; ++p) first_at_[p + 1] += first_at_[p];
    at_point_.reserve(tri_count_ * 3);
    at_point_.append(tri_count_ * 3, 0);
    BufferT<int32_t> fill(first_at_);
    for (int32_t t = 0; t < tri_count_; ++t)
        for (int k = 0; k < 3; ++k) {
            const int32_t p = mesh_.triangles[t].point[k];
            // A triangle with a point twice counts there once.
            if (k > 0 && mesh_.triangles[t].point[0] == p) continue;
            if (k > 1 && mesh_.triangles[t].point[1] == p) continue;
            at_point_[fill[p]++] = t;
        }
    for (int32_t p = 0; p < point_count_; ++p)
        for (int32_t i = fill[p]; i < first_at_[p + 1]; ++i) at_point_[i] = -1;
}

// A smoothed triangle mostly shares its normals with its neighbours (about one per
// point); a flat one may make one per corner. Reserving for both at once saves the
// regrowth (a copy each time) of lists of millions; what stays unused is never
// written, so it costs address space only.
void GeometryBuild::reserveNormals() {
    chains_.last_at.reserve(point_count_);
    chains_.last_at.append(point_count_, -1);
    int64_t flat_corners = 0;
    for (int32_t t = 0; t < tri_count_; ++t)
        if (!(threshold(t) < 1.0f)) flat_corners += 3;
    const int64_t expected_normals = std::min<int64_t>(
        {flat_corners + point_count_, std::max<int64_t>(int64_t(tri_count_) * 3, point_count_), INT32_MAX / 2});
    mesh_.normals.reserve(int32_t(expected_normals));
    chains_.previous.reserve(int32_t(expected_normals));
    if (deformable_) chains_.made_by.reserve(int32_t(2 * expected_normals));
}

// The crowd of a point, made when first asked for: the sum of the face normals there
// and how far they spread.
GeometryBuild::Crowded& GeometryBuild::crowdAt(int32_t p) {
    auto [it, fresh] = crowded_.try_emplace(p);
    Crowded& c = it->second;
    if (!fresh) return c;
    for (int32_t i = first_at_[p]; i < first_at_[p + 1]; ++i) {
        const int32_t o = at_point_[i];
        if (o < 0) continue;
        c.total.x += face_normal_[o].x;
        c.total.y += face_normal_[o].y;
        c.total.z += face_normal_[o].z;
    }
    const float len = std::sqrt(c.total.x * c.total.x + c.total.y * c.total.y + c.total.z * c.total.z);
    if (len > 0.0f && std::isfinite(len)) {
        const Point3 mean{c.total.x / len, c.total.y / len, c.total.z / len};
        float widest = 1.0f;
        for (int32_t i = first_at_[p]; i < first_at_[p + 1]; ++i) {
            const int32_t o = at_point_[i];
            if (o < 0) continue;
            const Point3& n = face_normal_[o];
            widest = std::min(widest, n.x * mean.x + n.y * mean.y + n.z * mean.z);
        }
        const double angle = std::acos(std::clamp(double(widest), -1.0, 1.0));
        // Any two normals are at most twice the widest angle apart; a little is given
        // away so that rounding never lets a pair beyond the limit in.
        c.spread_cos = angle * 2.0 < 3.0 ? float(std::cos(angle * 2.0 + 1e-4)) : -1.0f;
    }
    return c;
}

// The normal of triangle t at its point p: its own face normal plus those of its
// neighbours at the point that lie within its smoothing limit. Equal normals at one
// point are shared; each keeps the triangle and point that made it, so a deformable
// mesh can rebuild it.
int32_t GeometryBuild::cornerNormal(NormalChains& chains, int32_t t, int32_t p, float limit) {
    // The lists stay put during this step; locals spare the reloads that appending to
    // the normals would otherwise force.
    const int32_t* first = first_at_.data();
    const int32_t* at = at_point_.data();
    const Point3* fn = face_normal_.data();
    Crowded* crowd = nullptr;
    std::string key;
    if (limit < 1.0f && first[p + 1] - first[p] > kCrowdedPoint) {
        crowd = &crowdAt(p);
        key.assign(reinterpret_cast<const char*>(&fn[t]), sizeof(Point3));
        key.append(reinterpret_cast<const char*>(&limit), sizeof limit);
        const auto known = crowd->made.find(key);
        if (known != crowd->made.end()) return known->second;
    }
    Point3 sum = fn[t];
    bool added = false;
    if (crowd && crowd->spread_cos > limit) {
        sum = crowd->total;
        added = first[p + 1] - first[p] > 1;
    } else if (limit < 1.0f) {
        const Point3& own = fn[t];
        for (int32_t i = first[p]; i < first[p + 1]; ++i) {
            const int32_t o = at[i];
            if (o < 0 || o == t) continue;
            const Point3& other = fn[o];
            if (own.x * other.x + own.y * other.y + own.z * other.z <= limit) continue;
            sum.x += other.x;
            sum.y += other.y;
            sum.z += other.z;
            added = true;
        }
    }
    if (added) {
        const float len = std::sqrt(sum.x * sum.x + sum.y * sum.y + sum.z * sum.z);
        if (len > 0.0f) sum = {sum.x / len, sum.y / len, sum.z / len};
    }
    int32_t index = -1;
    for (int32_t n = chains.last_at[p]; n >= 0 && index < 0; n = chains.previous[n]) {
        const Point3& q = mesh_.normals[n];
        if (q.x == sum.x && q.y == sum.y && q.z == sum.z) index = n;
    }
    if (index < 0) {
        mesh_.normals.append(sum);
        index = mesh_.normals.count() - 1;
        chains.previous.append(chains.last_at[p]);
        chains.last_at[p] = index;
        if (deformable_) {
            chains.made_by.append(t);
            chains.made_by.append(p);
        }
    }
    if (crowd) crowd->made.emplace(std::move(key), index);
    return index;
}

// Edge bits of triangle t: open edges with flag 2, creases with flag 4. Without either
// flag no edge is marked, and the search for neighbours is spared.
uint8_t GeometryBuild::edgeBits(int32_t t, float limit) const {
    const MeshStdLW::Triangle* tris = mesh_.triangles.data();
    const int32_t* first = first_at_.data();
    const int32_t* at = at_point_.data();
    const MeshStdLW::Triangle& tri = tris[t];
    uint8_t bits = 0;
    for (int k = 0; k < 3 && (edge_flags_ & 6) != 0; ++k) {
        int32_t a = tri.point[k], b = tri.point[(k + 1) % 3];
        // The triangles on the edge are those at either end that hold the other end:
        // the end with fewer triangles is searched.
        if (first[b + 1] - first[b] < first[a + 1] - first[a]) std::swap(a, b);
        bool shared = false, crease = false;
        for (int32_t i = first[a]; i < first[a + 1]; ++i) {
            const int32_t o = at[i];
            if (o < 0 || o == t) continue;
            const MeshStdLW::Triangle& other = tris[o];
            if (other.point[0] != b && other.point[1] != b && other.point[2] != b) continue;
            shared = true;
            if (dot(t, o) < limit) crease = true;
        }
        if ((!shared && (edge_flags_ & 2)) || (crease && (edge_flags_ & 4))) bits |= uint8_t(1u << k);
    }
    return bits;
}

void GeometryBuild::cornerNormalsAndEdges() {
    // The chains are appended to as a local: as a member, every store into one list
    // would make the compiler reload the counts of the others.
    NormalChains chains = std::move(chains_);
    MeshStdLW::Triangle* tris = mesh_.triangles.data();
    for (int32_t t = 0; t < tri_count_; ++t) {
        const float limit = threshold(t);
        for (int k = 0; k < 3; ++k) tris[t].normal[k] = cornerNormal(chains, t, tris[t].point[k], limit);
        mesh_.edge_bits.append(edgeBits(t, limit));
    }
    chains_ = std::move(chains);
}

// UV maps: every pair (the corners were made with the triangles), handed to the mesh.
void GeometryBuild::finishUVMaps() {
    for (size_t u = 0; u < uvs_.size(); ++u) {
        const LWUVMap* map = layer_.uv_maps[int32_t(u)];
        std::unique_ptr<MeshStdLW::UVMap>& uv = uvs_[u];
        uv->uv.reserve(map->uvs.count() * 2);
        for (const LWUV& pair : map->uvs) {
            uv->uv.append(pair.u);
            uv->uv.append(pair.v);
        }
        handOver(uv, [&](MeshStdLW::UVMap* m) {
            mesh_.uv_maps.append(m);
            return 0;
        });
    }
}

// Per normal the triangles whose face normals make it up, so that a deformable mesh
// can rebuild its normals after moving its points.
void GeometryBuild::recordNormalSources() {
    DeformableMesh& d = static_cast<DeformableMesh&>(mesh_);
    d.base_positions = mesh_.points;
    d.normal_lists.clear();
    for (int32_t n = 0; n < mesh_.normals.count(); ++n) {
        const int32_t t = chains_.made_by[2 * n], p = chains_.made_by[2 * n + 1];
        const int32_t count_at = d.normal_lists.count();
        d.normal_lists.append(1);
        d.normal_lists.append(t);
        if (threshold(t) >= 1.0f) continue;
        for (int32_t i = first_at_[p]; i < first_at_[p + 1]; ++i) {
            const int32_t o = at_point_[i];
            if (o < 0 || o == t || dot(t, o) <= threshold(t)) continue;
            d.normal_lists.append(o);
            ++d.normal_lists[count_at];
        }
    }
}

}  // namespace

void SceneImportLWS::buildGeometry(const LWObjectItem& item, MeshStdLW& mesh, bool deformable) {
    const LWObject& object = *lw_.meshes[item.mesh];
    const LWLayer& layer = *object.layers[item.layer];
    GeometryBuild(object, layer, surface_material_.data() + first_material_[item.mesh], mesh, deformable,
                  item.edge_flags)
        .run();
}

void SceneImportLWS::buildDeformers(const LWObjectItem& item, MeshStdLW& base) {
    DeformableMesh& mesh = static_cast<DeformableMesh&>(base);
    const LWObject& object = *lw_.meshes[item.mesh];
    const LWLayer& layer = *object.layers[item.layer];

    // Skin: the object's bones, each followed by the bones under it.
    BufferT<int32_t> order;                 // bone indices, depth first
    BufferT<SkinDeformer::RestBone> rest;   // in `order`
    {
        std::vector<int32_t> stack;
        std::vector<uint8_t> taken(size_t(lw_.bones.count()), 0);
        std::vector<int32_t> parent_stack;  // per stack entry: index in `order` of its parent bone, -1 none
        const std::vector<int32_t>* roots = bonesUnder(item.number);
        if (roots)
            for (auto i = roots->rbegin(); i != roots->rend(); ++i) {
                stack.push_back(*i);
                parent_stack.push_back(-1);
            }
        while (!stack.empty()) {
            const int32_t b = stack.back();
            const int32_t parent = parent_stack.back();
            stack.pop_back();
            parent_stack.pop_back();
            if (taken[size_t(b)]) continue;  // a bone reached twice would loop
            taken[size_t(b)] = 1;
            const LWBoneItem& bone = *lw_.bones[b];
            SkinDeformer::RestBone r;
            const HMatrix parent_rest = parent >= 0 ? rest[parent].rest : HMatrix();
            r.rest = SkinDeformer::restMatrix(parent_rest, bone.rest_position, bone.rest_direction);
            r.rest_length = bone.rest_length;
            r.strength = bone.strength;
            r.scale_strength = bone.scale_strength;
            r.weight_map_only = bone.weight_map_only;
            r.normalization = bone.normalization;
            r.limited_range = bone.limited_range;
            r.min_range = bone.min_range;
            r.max_range = bone.max_range;
            if (!bone.weight_map.empty())
                for (const LWWeightMap* w : layer.weight_maps)
                    if (w->name == bone.weight_map && w->weights.count() >= layer.points.count()) {
                        r.map_weights = w->weights.data();
                        r.map_count = w->weights.count();
                    }
            order.append(b);
            rest.append(r);
            const int32_t me = order.count() - 1;
            if (const std::vector<int32_t>* children = bonesUnder(bone.number))
                for (auto i = children->rbegin(); i != children->rend(); ++i)
                    if (!taken[size_t(*i)]) {
                        stack.push_back(*i);
                        parent_stack.push_back(me);
                    }
        }
    }
    if (order.count() > 0) {
        std::unique_ptr<SkinDeform> skin(new SkinDeform);
        skin->skin.buildWeights(mesh.base_positions.data(), mesh.base_positions.count(), rest.data(), order.data(),
                                order.count(), item.bone_falloff_type);
        handOver(skin, [&](Deformer* d) {
            mesh.deformers.append(d);
            return 0;
        });
        // Skinning measures each bone's motion from its rest placement.
        for (int32_t i = 0; i < order.count(); ++i) {
            HMatrix inverse = rest[i].rest;
            if (!inverse.invert()) inverse.identity();
            bones_[order[i]]->rest_inverse = inverse;
        }
    }

    if (item.morph_target >= 0) {
        std::unique_ptr<MorphDeform> morph(new MorphDeform);
        morph->morph.amount = item.morph_amount;
        // The first target, then (MTSE) each target's own target; a chain that comes
        // back on itself stops there.
        int32_t target = item.morph_target;
        std::vector<uint8_t> taken(size_t(lw_.objects.count()), 0);
        for (int32_t t : mesh.morph_targets)
            if (t >= 0 && t < lw_.objects.count()) taken[size_t(t)] = 1;
        while (target >= 0 && target < lw_.objects.count()) {
            if (taken[size_t(target)]) break;
            taken[size_t(target)] = 1;
            mesh.morph_targets.append(target);
            if (!item.mtse_morphing) break;
            target = lw_.objects[target]->morph_target;
        }
        handOver(morph, [&](Deformer* d) {
            mesh.deformers.append(d);
            return 0;
        });
    }

    bool image_displacement = false;
    for (const LWDisplacementTexture* t : item.displacements) image_displacement = image_displacement || t->kind == 0;
    if (image_displacement) {
        std::unique_ptr<DisplacementMapLW> map(new DisplacementMapLW);
        TextureManager* textures = scene_.textureManager();
        for (int32_t i = item.displacements.count() - 1; i >= 0; --i) {
            const LWDisplacementTexture& t = *item.displacements[i];
            if (t.kind != 0) continue;
            std::unique_ptr<DisplacementMapLW::Layer> l(new DisplacementMapLW::Layer);
            l->texture = t;
            convertTransform(l->texture.transform);
            TextureManager::setPendingSlot(-1);
            l->image = textures ? textures->load(t.image_file.text(), TextureManager::kDisplacementImage) : 0;
            if (!l->image)
                VX_THROW("Unable to load displacement texture \"%s\" in \"%s\"", t.image_file.text(), item.name.text());
            handOver(l, [&](DisplacementMapLW::Layer* p) {
                map->layers.append(p);
                return 0;
            });
        }
        handOver(map, [&](Deformer* d) {
            mesh.deformers.append(d);
            return 0;
        });
    }
}

void SceneImportLWS::buildEdges(const LWObjectItem& item, MeshStdLW& mesh, int32_t item_index) {
    if (!(item.edge_flags & 6)) return;
    // Only pairs made for equal settings can be shared; they are found through a key
    // of those settings and then compared as they always were.
    std::string key;
    auto add = [&key](float v) {
        if (v == 0.0f) v = 0.0f;  // -0 equals 0
        key.append(reinterpret_cast<const char*>(&v), sizeof v);
    };
    for (float v : item.edge_thickness) add(v);
    for (float v : item.edge_color) add(v);
    add(item.edges_z_scale);
    key += char(item.unseen_by_camera ? 1 : 0);
    key.append(reinterpret_cast<const char*>(&item.edge_flags), sizeof item.edge_flags);
    std::vector<int32_t>& candidates = edge_pairs_by_key_[key];
    for (int32_t i : candidates) {
        const int32_t other = edge_pairs_[i + 1];
        if (other >= 0 && other < lw_.objects.count() && sameEdges(*lw_.objects[other], item)) {
            mesh.edge_material = edge_pairs_[i];
            return;
        }
    }
    int32_t first = -1;
    for (int sided = 0; sided < 2; ++sided) {
        std::unique_ptr<EdgeMaterial> edge(new EdgeMaterial);
        edge->double_sided = sided == 1;
        for (int c = 0; c < 3; ++c) edge->line_color[c] = item.edge_color[c];
        edge->line_color[3] = 1.0f;
        edge->line_width = item.edge_thickness[2];
        const int32_t index = handOver(edge, [&](Material* m) { return scene_.addMaterial(m); });
        if (sided == 0) first = index;
    }
    candidates.push_back(edge_pairs_.count());
    edge_pairs_.append(first);
    edge_pairs_.append(item_index);
    mesh.edge_material = first;
}

// ---- cameras and lights ----------------------------------------------------------

void SceneImportLWS::convertCamera(const LWCameraItem& item) {
    std::unique_ptr<Camera> camera(new Camera);
    camera->setName(item.name.text());
    camera->zoom = item.zoom;
    camera->frame_width = item.frame_width;
    camera->frame_height = item.frame_height;
    camera->pixel_aspect = item.pixel_aspect;
    camera->pivot_position = {item.pivot_position[0], item.pivot_position[1], -item.pivot_position[2]};
    convertAngles(item.pivot_rotation, camera->pivot_rotation);
    convertChannels(item.motion, camera->channels);
    camera->heading_target = item.h_controller == 1;
    camera->pitch_target = item.p_controller == 1;
    const int32_t index = handOver(camera, [&](Camera* c) { return scene_.addCamera(c); });
    std::unique_ptr<ItemMotion> motion(makeMotion(item));
    std::unique_ptr<SceneNode> node(new SceneNode(SceneNode::kCamera, index, motion.get()));
    motion.release();
    handOver(node, [&](SceneNode* n) { return scene_.addCameraNode(n); });
}

void SceneImportLWS::convertLight(const LWLightItem& item, int32_t number) {
    std::unique_ptr<Light> light(new Light);
    light->setName(item.name.text());
    light->number = number;
    light->type = item.type == 0 ? Light::kDistant : item.type == 2 ? Light::kSpot : Light::kPoint;
    light->falloff = item.falloff == 0 ? Light::kNone : item.falloff == 3 ? Light::kQuadratic : Light::kLinearFalloff;
    light->color = item.color;
    light->intensity = item.intensity;
    light->cone_angle = item.cone_angle;
    light->cone_angle.channels[0].scale(kDegrees);
    const int32_t index = handOver(light, [&](Light* l) { return scene_.addLight(l); });
    std::unique_ptr<ItemMotion> motion(makeMotion(item));
    std::unique_ptr<SceneNode> node(new SceneNode(SceneNode::kLight, index, motion.get()));
    motion.release();
    handOver(node, [&](SceneNode* n) { return scene_.addLightNode(n); });
}

// ---- links ---------------------------------------------------------------------

SceneNode* SceneImportLWS::findNode(uint32_t item_number, bool for_parent) {
    const int32_t kind = int32_t(item_number >> 28);
    const int32_t index = int32_t(item_number & 0xFFFF);
    switch (kind) {
        case 0: return for_parent ? scene_.root() : nullptr;
        case 1: return scene_.node(SceneNode::kMesh, index);
        case 2: return scene_.node(SceneNode::kLight, index);
        case 3: return scene_.node(SceneNode::kCamera, index);
        case 4: {
            const auto found = bone_index_.find(item_number);
            if (found == bone_index_.end()) VX_THROW("Bone 0x%08X not found!", item_number);
            return scene_.node(SceneNode::kBone, found->second);
        }
        default: VX_THROW("Unknown LightWave item type %d", kind);
    }
}

const std::vector<int32_t>* SceneImportLWS::bonesUnder(uint32_t parent) const {
    const auto found = bone_children_.find(parent);
    return found == bone_children_.end() ? nullptr : &found->second;
}

void SceneImportLWS::linkAll() {
    // Meshes, bones, cameras, lights, each list in item order: the order in which
    // children join their parents' lists and in which lookups may throw.
    struct Link {
        SceneNode* node;
        SceneNode* parent;
        SceneNode* target;
    };
    std::vector<Link> links;
    links.reserve(size_t(lw_.objects.count() + lw_.bones.count() + lw_.cameras.count() + lw_.lights.count()));
    auto add = [&](SceneNode* node, const LWItem& item) {
        SceneNode* parent = findNode(item.parent, true);
        SceneNode* target = findNode(item.target, false);
        links.push_back({node, parent ? parent : scene_.root(), target});
    };
    for (int32_t i = 0; i < lw_.objects.count(); ++i) add(scene_.node(SceneNode::kMesh, i), *lw_.objects[i]);
    for (int32_t i = 0; i < lw_.bones.count(); ++i) add(scene_.node(SceneNode::kBone, i), *lw_.bones[i]);
    for (int32_t i = 0; i < lw_.cameras.count(); ++i) add(scene_.node(SceneNode::kCamera, i), *lw_.cameras[i]);
    for (int32_t i = 0; i < lw_.lights.count(); ++i) add(scene_.node(SceneNode::kLight, i), *lw_.lights[i]);

    // Parent chains that come back on themselves would make the tree a loop. Linked
    // one by one, the item that closes a loop is the one of that loop linked last; it
    // hangs under the root instead. Found in one pass: each chain is followed until it
    // meets the root, a node already settled, or a node of the chain itself (a loop).
    // The marks live in the stamps, which the first frame resets.
    std::unordered_map<SceneNode*, int32_t> order;
    order.reserve(links.size());
    for (size_t i = 0; i < links.size(); ++i) order[links[i].node] = int32_t(i);
    for (Link& l : links) l.node->world_stamp = 0;  // 0 unvisited, 1 on the chain, 2 settled
    std::vector<int32_t> chain;
    for (size_t start = 0; start < links.size(); ++start) {
        if (links[start].node->world_stamp != 0) continue;
        chain.clear();
        int32_t at = int32_t(start);
        while (true) {
            SceneNode* n = links[size_t(at)].node;
            if (n->world_stamp == 2) break;
            if (n->world_stamp == 1) {
                // The loop is the chain from `n` on; the latest linked of it lets go.
                int32_t latest = at;
                for (size_t k = chain.size(); k-- > 0 && chain[k] != at;) latest = std::max(latest, chain[k]);
                links[size_t(latest)].parent = scene_.root();
                break;
            }
            n->world_stamp = 1;
            chain.push_back(at);
            const auto next = order.find(links[size_t(at)].parent);
            if (next == order.end()) break;  // the root
            at = next->second;
        }
        for (int32_t c : chain) links[size_t(c)].node->world_stamp = 2;
    }
    for (Link& l : links) {
        l.node->world_stamp = -1;
        l.parent->addChild(l.node);
        l.node->target = l.target;
    }
}

void SceneImportLWS::breakTargetLoops() {
    // A node's world matrix needs its parent's, and for a node with a target also that
    // of the target's parent. A target that makes this need its own result (an item
    // aimed at its child, two items aimed at each other's children) is dropped.
    std::vector<SceneNode*> nodes;
    for (int32_t type = SceneNode::kMesh; type <= SceneNode::kBone; ++type) {
        const int32_t count = type == SceneNode::kMesh     ? lw_.objects.count()
                              : type == SceneNode::kCamera ? lw_.cameras.count()
                              : type == SceneNode::kLight  ? lw_.lights.count()
                                                           : lw_.bones.count();
        for (int32_t i = 0; i < count; ++i) nodes.push_back(scene_.node(type, i));
    }
    // Depth first over those needs, marking nodes in the stamps the first frame resets:
    // 0 unvisited, 1 on the current path, 2 done.
    for (SceneNode* n : nodes) n->world_stamp = 0;
    struct Visit {
        SceneNode* node;
        int step;  // 0: parent next, 1: target's parent next, 2: done
    };
    std::vector<Visit> stack;
    for (SceneNode* start : nodes) {
        if (start->world_stamp != 0) continue;
        stack.push_back({start, 0});
        start->world_stamp = 1;
        while (!stack.empty()) {
            Visit& v = stack.back();
            SceneNode* next = nullptr;
            if (v.step == 0) {
                v.step = 1;
                next = v.node->parent;
            } else if (v.step == 1) {
                v.step = 2;
                if (v.node->target) next = v.node->target->parent;
            } else {
                v.node->world_stamp = 2;
                stack.pop_back();
                continue;
            }
            if (!next || next->type == SceneNode::kRoot || next->world_stamp == 2) continue;
            if (next->world_stamp == 1) {
                // Parents form a tree, so the loop holds a target step: the newest one on
                // the path back to `next` (maybe this one) is dropped.
                for (size_t i = stack.size(); i-- > 0;) {
                    if (stack[i].step == 2 && stack[i].node->target) {
                        stack[i].node->target = nullptr;
                        break;
                    }
                    if (stack[i].node == next) break;
                }
                continue;
            }
            next->world_stamp = 1;
            stack.push_back({next, 0});
        }
    }
    for (SceneNode* n : nodes) n->world_stamp = -1;
}

// ---- the import driver ---------------------------------------------------------

void Scene::import(const char* scene_file, FileSourceC& source, const char* trace_folder) {
    std::unique_ptr<LWScene> lw;
    try {
        lw.reset(new LWScene(scene_file, source, trace_folder));
    } catch (const RuntimeException& e) {
        throw RuntimeException(SourceLoc{e.source_file(), e.line()},
                               "Exception while loading and parsing LightWave scene file!\n%s", e.message());
    } catch (const std::bad_alloc&) {
        VX_THROW("Out of memory!");
    }
    try {
        SceneImportLWS conversion(*this, *lw);
        conversion.convert();
        setCurrentCamera(lw->current_camera);
        setFrameRange(lw->first_frame, lw->last_frame, lw->frames_per_second);
        if (lw->solid_backdrop) setClear(lw->backdrop_color[0], lw->backdrop_color[1], lw->backdrop_color[2], 3);
        if (lw->fog_type != 0) {
            std::unique_ptr<Fog> fog(new Fog);
            fog->type = lw->fog_type == 2 || lw->fog_type == 3 ? lw->fog_type : Fog::kLinear;
            fog->use_backdrop_color = lw->backdrop_fog;
            for (int i = 0; i < 3; ++i) fog->color[i] = lw->fog_color[i];
            fog->min_distance = lw->fog_min_distance;
            fog->max_distance = lw->fog_max_distance;
            setFog(fog.release());
        }
        std::unique_ptr<StdMaterial> white(new StdMaterial);
        for (Envelope& c : white->color.channels) c.value = 1.0f;
        addMaterial(white.get());
        white.release();
    } catch (const RuntimeException& e) {
        throw RuntimeException(SourceLoc{e.source_file(), e.line()},
                               "Exception while importing LightWave scene data!\n%s", e.message());
    } catch (const std::bad_alloc&) {
        VX_THROW("Out of memory!");
    }
}

}  // namespace vexcode
