#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "support/BufferT.h"

namespace importlw {
class LWScene;
class LWObject;
class LWSurface;
class LWItem;
class LWObjectItem;
class LWCameraItem;
class LWLightItem;
class LWBoneItem;
}  // namespace importlw

namespace vexcode {

class ItemMotion;
class MeshStdLW;
class Scene;
class Bone;
class SceneNode;
class StdMaterial;

// What a surface's comment text asks of its material: "TEXID=n" and "ENVID=n" (n 0 ... 9)
// give the colour or reflection texture a slot the player's "Textures" parameters can
// refill; "TEXFN=" and "ENVFN=" pick the texture function by name (REPLACE, DECAL, BLEND,
// MUL, ADD, any case). Each value ends at ";" or at the end of the text.
struct SurfaceOptions {
    int32_t texture_slot = -1;  // -1: none
    int32_t texture_function = 3;
    int32_t reflection_slot = -1;
    int32_t reflection_function = 3;

    static SurfaceOptions parse(const char* comment);
};

// Turns a parsed LightWave scene into engine objects inside a Scene: materials from the
// surfaces (equal surfaces share one), meshes from the object layers, bones, cameras,
// lights, the motions of every item and the parent and target links. LightWave's
// left-handed, radian-based data becomes the engine's right-handed, degree-based form:
// z is negated, heading and pitch change sign.
//
// Everything made is handed to the scene as soon as it is complete, so the scene owns
// it even when a later step throws; half-made objects are deleted on the way out.
class SceneImportLWS {
public:
    SceneImportLWS(Scene& scene, importlw::LWScene& source);
    SceneImportLWS(const SceneImportLWS&) = delete;
    SceneImportLWS& operator=(const SceneImportLWS&) = delete;
    ~SceneImportLWS();

    // Ambient light, materials, bones, meshes, cameras, lights and links, in this order.
    // Throws RuntimeException.
    void convert();

    // The node of a LightWave item number (kind in the top 4 bits, index in the low 16):
    // 0 is the root when a parent is asked for and none for a target; a bone is found by
    // its whole number. Throws "Bone 0x%08X not found!", "Unknown LightWave item type %d"
    // or the scene's node lookup errors.
    SceneNode* findNode(uint32_t item_number, bool for_parent);

    // The motion of an item: a StaticMotion when nothing is keyed, controlled or
    // targeted, else a KeyedMotion, both converted to engine space. The caller owns it.
    static ItemMotion* makeMotion(const importlw::LWItem& item);

private:
    void convertMaterials();
    StdMaterial* makeMaterial(const importlw::LWObject& object, const importlw::LWSurface& surface);
    int32_t loadTexture(const importlw::LWObject& object, uint32_t clip, int32_t alpha_clip);
    void convertBones();
    void convertObject(const importlw::LWObjectItem& item, int32_t item_index);
    void buildGeometry(const importlw::LWObjectItem& item, MeshStdLW& mesh, bool deformable);
    void buildDeformers(const importlw::LWObjectItem& item, MeshStdLW& mesh);
    void buildEdges(const importlw::LWObjectItem& item, MeshStdLW& mesh, int32_t item_index);
    void convertCamera(const importlw::LWCameraItem& item);
    void convertLight(const importlw::LWLightItem& item, int32_t number);
    // Every item's parent and target link, with parent loops broken.
    void linkAll();
    // The bones whose parent is that item number, in bone order; null for none.
    const std::vector<int32_t>* bonesUnder(uint32_t parent) const;
    void breakTargetLoops();

    Scene& scene_;
    importlw::LWScene& lw_;
    BufferT<int32_t> first_material_;     // per LWObject: global number of its first surface
    BufferT<int32_t> surface_material_;   // per global surface number: material index
    BufferT<int32_t> bone_items_;         // item number of each bone, in bone order
    BufferT<Bone*> bones_;                // the bones made, in bone order (owned by the scene)
    BufferT<int32_t> edge_pairs_;         // (first material, object item index) per pair made
    std::unordered_map<std::string, std::vector<int32_t>> edge_pairs_by_key_;  // settings -> pairs
    std::vector<uint8_t> object_has_bones_;  // per object item: some bone's parent
    std::unordered_map<uint32_t, int32_t> bone_index_;                // item number -> bone
    std::unordered_map<uint32_t, std::vector<int32_t>> bone_children_;  // parent number -> bones
};

}  // namespace vexcode
