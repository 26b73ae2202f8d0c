#pragma once

#include <cstdint>

#include "engine/MeshStdLW.h"
#include "engine/MorphDeformer.h"
#include "engine/SkinDeformer.h"

namespace vexcode {

class DeformableMesh;

// One step of a deformable mesh's per-frame chain, run on its points in list order.
class Deformer {
public:
    virtual void apply(DeformableMesh& mesh, const HMatrix& world, Scene& scene, float time) = 0;
    virtual ~Deformer() = default;
};

// Skinning by the scene's bones.
class SkinDeform : public Deformer {
public:
    void apply(DeformableMesh& mesh, const HMatrix& world, Scene& scene, float time) override;
    SkinDeformer skin;
};

// Morphing toward the point lists of the meshes of the mesh's morph target nodes.
class MorphDeform : public Deformer {
public:
    void apply(DeformableMesh& mesh, const HMatrix& world, Scene& scene, float time) override;
    MorphDeformer morph;

private:
    BufferT<const BufferT<Point3>*> targets_;
};

// A mesh whose points are remade every frame from its base positions by its deformers;
// normals follow. It builds no display lists.
class DeformableMesh : public MeshStdLW {
public:
    ~DeformableMesh() override;
    void prepare(Scene&) override {}
    void render(Scene& scene, const HMatrix& eye, const HMatrix& world, float time) override;
    bool isCulled(Scene& scene, const HMatrix& eye, const HMatrix& world, const HMatrix& projection,
                  float time) override;
    BufferT<Point3>& pointList() override { return base_positions; }

    // Makes the per-normal triangle lists from the triangles' normal indices.
    void buildNormalLists();
    // Marks the points as carried into world space for the frame being deformed.
    void markWorldSpace(Scene& scene) { world_stamp = scene.frameStamp(); }

    BufferT<Point3> base_positions;
    BufferT<int32_t> normal_lists;  // per normal: count n, then n triangle indices
    BufferT<Deformer*> deformers;   // owned
    int32_t deform_stamp = -1, normal_stamp = -1, world_stamp = -1;

protected:
    const HMatrix& drawMatrix(Scene& scene, const HMatrix& eye) override {
        return world_stamp == scene.frameStamp() ? scene.viewMatrix() : eye;
    }

private:
    void deform(Scene& scene, const HMatrix& world, float time);
    void rebuildNormals();
    BufferT<Point3> face_normals_;
};

}  // namespace vexcode
