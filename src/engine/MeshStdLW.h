#pragma once

#include <cstdint>

#include "engine/HMatrix.h"
#include "engine/Point3.h"
#include "engine/Scene.h"
#include "engine/SceneObject.h"
#include "lightwave/Envelope.h"
#include "support/BufferT.h"
#include "support/MString.h"

namespace vexcode {

struct TextureMapping;

// One object layer as triangles grouped by material, drawn immediately or from display
// lists. Triangles of materials that are transparent in a frame go to the scene's
// sorted pass instead. The virtual order is binding: name, prepare, destroy, render,
// is culled, point list.
class MeshStdLW : public SceneObject {
public:
    struct Triangle {
        int32_t point[3];
        int32_t normal[3];
    };
    struct UVMap {
        MString name;
        BufferT<int32_t> corners;  // three UV indices per triangle, in triangle order
        BufferT<float> uv;         // u, v pairs
    };
    struct Group {
        int32_t material = -1;
        BufferT<int32_t> triangles;
    };

    MeshStdLW() = default;
    MeshStdLW(const MeshStdLW&) = delete;
    MeshStdLW& operator=(const MeshStdLW&) = delete;
    ~MeshStdLW() override;

    // Compiles the display lists when the scene asks for them (and the materials allow).
    void prepare(Scene& scene) override;
    // Draws the mesh with `eye` loaded as the model-view matrix; transparent groups are
    // queued in the scene, pointing at `eye` and `world`, which must outlive the frame.
    virtual void render(Scene& scene, const HMatrix& eye, const HMatrix& world, float time);
    // True when the bounding box lies wholly outside one plane of the view volume.
    virtual bool isCulled(Scene& scene, const HMatrix& eye, const HMatrix& world, const HMatrix& projection,
                          float time);
    virtual BufferT<Point3>& pointList() { return points; }

    // Draws the scene's sorted transparent faces, batching runs that share material
    // and matrices.
    static void drawTransparent(Scene& scene, const Scene::SortEntry* faces, int32_t count);

    // Bounding box from the points (an empty mesh gets min 1e31, max -1e31).
    void computeBounds();
    // The OpenGL outcode test on the eight box corners under clip = projection x eye.
    bool boxCulled(const HMatrix& eye, const HMatrix& projection) const;
    bool hasGroupLists() const { return group_lists.count() > 0; }

    BufferT<Triangle> triangles;
    BufferT<Point3> points;
    BufferT<Point3> normals;
    BufferT<UVMap*> uv_maps;  // owned
    float bounds_min[3] = {0, 0, 0};
    float bounds_max[3] = {0, 0, 0};
    BufferT<uint8_t> edge_bits;  // bit k: the edge from corner k to corner k + 1 is drawn
    int32_t edge_material = -1;  // (index, index + 1): single-sided, double-sided
    BufferT<uint32_t> group_lists;
    uint32_t edge_lists[2] = {0, 0};
    BufferT<Group> groups;
    bool unseen_by_camera = false;
    ScalarEnvelope dissolve{0.0f};
    BufferT<int32_t> morph_targets;  // mesh node indices

protected:
    // The eye matrix to draw with this frame (a deformable mesh in world space uses the
    // view matrix).
    virtual const HMatrix& drawMatrix(Scene&, const HMatrix& eye) { return eye; }
    void drawGroup(Scene& scene, const Group& group, const HMatrix& world);
    void drawEdges(Scene& scene, bool double_sided);
    // The mapping of material `m` prepared for drawing: the UV map or planar matrix.
    const UVMap* findUVMap(const TextureMapping& mapping) const;
    void deleteLists();
    void emitCorner(const Triangle& t, int32_t tri, int corner, int32_t mapping, const UVMap* uv,
                    const HMatrix& planar) const;
};

}  // namespace vexcode
