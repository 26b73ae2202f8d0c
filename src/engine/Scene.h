#pragma once

#include <cstdint>
#include <vector>

#include "engine/HMatrix.h"
#include "engine/Point3.h"
#include "support/BufferT.h"

namespace vexcode {

class AmbientLight;
class FileSourceC;
class Bone;
class Camera;
class Fog;
class Light;
class Material;
class MeshStdLW;
class SceneNode;
class TextureManager;

// One triangle of a material that is transparent this frame, queued by its mesh for
// the sorted pass after every opaque mesh.
struct TransparentFace {
    MeshStdLW* mesh = nullptr;
    int32_t material = -1;
    int32_t triangle = -1;
    const HMatrix* eye = nullptr;
    const HMatrix* world = nullptr;
    float depth = 0.0f;  // mean eye-space z of the three corners
};

// The engine's container for one imported scene: the node tree, the objects the nodes
// point to, materials, ambient light and fog, the frame range and the frame renderer.
class Scene {
public:
    struct SortEntry {
        float key;
        TransparentFace* face;
    };

    // `textures` is not owned and may be null (materials then bind no textures).
    // `use_display_lists` asks meshes to compile OpenGL display lists at prepare.
    explicit Scene(TextureManager* textures, bool use_display_lists = false);
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;
    ~Scene();

    TextureManager* textureManager() const { return textures_; }
    // The manager binding goes through from now on; a scene kept across documents binds
    // through the textures of the one drawing it (the tables are equal by construction).
    void setTextureManager(TextureManager* textures) { textures_ = textures; }
    AmbientLight& ambientLight() { return *ambient_; }
    Fog& fog() { return *fog_; }
    // Replace and delete the previous one; null is ignored.
    void setAmbientLight(AmbientLight* light);
    void setFog(Fog* fog);

    // Bit 0 clears the depth buffer, bit 1 the colour buffer. The alpha stays 1.
    void setClear(float red, float green, float blue, int32_t mode);
    void getClear(float& red, float& green, float& blue, int32_t& mode) const;
    const float* clearColor() const { return clear_color_; }

    bool useDisplayLists() const { return use_display_lists_; }

    // Type 0 gives the root, 1 ... 4 the mesh, camera, light or bone node of that
    // index (throws beyond the list); another type gives null.
    SceneNode* node(int32_t type, int32_t index);
    SceneNode* root() { return root_; }

    void setCurrentCamera(int32_t index);
    int32_t currentCamera() const;
    void currentCameraPerspective(float time, float& fov, float& pixel_aspect, int32_t& width, int32_t& height,
                                  float& z_near, float& z_far);

    // Reads a LightWave scene (version 3) and every object and picture it names through
    // `source` and adds its materials, meshes, bones, cameras and lights to this scene;
    // then selects the file's current camera, takes its frame range, backdrop and fog and
    // appends a white default material. A non-empty `trace_folder` receives a text dump
    // of every object read. Failures throw RuntimeException ("Exception while loading and
    // parsing LightWave scene file!\n..." or "Exception while importing LightWave scene
    // data!\n..."); what was added before the failure stays, for the caller to delete
    // with the scene.
    void import(const char* scene_file, FileSourceC& source, const char* trace_folder);

    void getFrameRange(int32_t& first, int32_t& last, float& fps) const;
    void setFrameRange(int32_t first, int32_t last, float fps);

    // Each takes ownership and answers the new element's index. Nodes are not linked
    // into the tree here: the caller adds them under the root or another node.
    int32_t addMaterial(Material* m);
    int32_t addCamera(Camera* c);
    int32_t addCameraNode(SceneNode* n);
    int32_t addLight(Light* l);
    int32_t addLightNode(SceneNode* n);
    int32_t addMesh(MeshStdLW* m);
    int32_t addMeshNode(SceneNode* n);
    int32_t addBone(Bone* b);
    int32_t addBoneNode(SceneNode* n);

    int32_t materialCount() const { return materials_.count(); }
    Material* material(int32_t i) { return materials_[i]; }
    int32_t meshCount() const { return meshes_.count(); }
    MeshStdLW* mesh(int32_t i) { return meshes_[i]; }
    int32_t boneCount() const { return bones_.count(); }
    const Bone* const* bones() const { return bones_.data(); }
    Light* light(int32_t i) { return lights_[i]; }
    Camera* camera(int32_t i) { return cameras_[i]; }
    int32_t cameraCount() const { return cameras_.count(); }
    int32_t lightCount() const { return lights_.count(); }

    // Once per scene: lights, bones, cameras, meshes (meshes build display lists here).
    void prepare();
    // Draws the frame at `time` seconds with the current camera.
    void render(float time);

    // Lazy material switching for the meshes: ends the current material when another
    // one is current, then applies `index`; nothing when it is already current.
    void useMaterial(int32_t index);
    int32_t currentMaterial() const { return current_material_; }

    int32_t frameStamp() const { return frame_stamp_; }
    const HMatrix& viewMatrix() const { return view_; }
    const HMatrix& projectionMatrix() const { return projection_; }
    BufferT<TransparentFace>& transparentFaces() { return transparent_; }
    BufferT<Point3>& skinScratch() { return skin_scratch_; }

    // The world matrix of `node` for the current frame, made on demand (targets).
    const HMatrix& worldMatrix(SceneNode* node, float time);

    // Sorts ascending by key; answers false only when the entries cannot be sorted
    // (never for finite keys; NaN keys are ordered as if they were +infinity).
    static bool sortFaces(SortEntry* entries, int32_t count);

private:
    // Makes the local, world and eye matrices of `top` and everything under it.
    void walk(SceneNode* top, float time);
    void targetPositions(SceneNode* node, float time, Point3& own, Point3& target, const HMatrix& parent_world);

    TextureManager* textures_;
    bool use_display_lists_;
    bool prepared_ = false;
    BufferT<Material*> materials_;
    int32_t current_material_ = -1;
    SceneNode* root_ = nullptr;
    BufferT<Camera*> cameras_;
    BufferT<SceneNode*> camera_nodes_;
    int32_t current_camera_ = -1;
    BufferT<Light*> lights_;
    BufferT<SceneNode*> light_nodes_;
    AmbientLight* ambient_ = nullptr;
    Fog* fog_ = nullptr;
    BufferT<MeshStdLW*> meshes_;
    BufferT<SceneNode*> mesh_nodes_;
    BufferT<Bone*> bones_;
    BufferT<SceneNode*> bone_nodes_;
    int32_t clear_mode_ = 3;
    float clear_color_[4] = {0, 0, 0, 1};
    int32_t frame_stamp_ = 0;
    BufferT<TransparentFace> transparent_;
    BufferT<SortEntry> sort_list_;
    int32_t first_frame_ = 0, last_frame_ = 0;
    float fps_ = 30.0f;
    HMatrix projection_, view_;
    BufferT<Point3> skin_scratch_;
    std::vector<SceneNode*> world_stack_;  // worldMatrix's nodes waiting for what they need
};

}  // namespace vexcode
