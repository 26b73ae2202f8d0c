#include "engine/DeformableMesh.h"

#include <cmath>

#include "engine/SceneNode.h"

namespace vexcode {

void SkinDeform::apply(DeformableMesh& mesh, const HMatrix&, Scene& scene, float) {
    skin.deform(mesh.points.data(), mesh.points.count(), scene.bones(), scene.boneCount(), scene.skinScratch());
}

void MorphDeform::apply(DeformableMesh& mesh, const HMatrix&, Scene& scene, float time) {
    // Filled afresh each frame; after the first frame the block is reused.
    targets_.clear();
    for (int32_t node_index : mesh.morph_targets) {
        SceneNode* node = nullptr;
        try {
            node = scene.node(SceneNode::kMesh, node_index);
        } catch (...) {
            continue;
        }
        if (!node || node->object_index < 0 || node->object_index >= scene.meshCount()) continue;
        targets_.append(&scene.mesh(node->object_index)->pointList());
    }
    morph.apply(mesh.points.data(), mesh.points.count(), targets_.data(), targets_.count(), time);
}

DeformableMesh::~DeformableMesh() {
    for (Deformer* d : deformers) delete d;
}

void DeformableMesh::buildNormalLists() {
    normal_lists.clear();
    for (int32_t n = 0; n < normals.count(); ++n) {
        const int32_t count_at = normal_lists.count();
        normal_lists.append(0);
        for (int32_t t = 0; t < triangles.count(); ++t)
            for (int k = 0; k < 3; ++k)
                if (triangles[t].normal[k] == n) {
                    normal_lists.append(t);
                    ++normal_lists[count_at];
                    break;
                }
    }
}

void DeformableMesh::deform(Scene& scene, const HMatrix& world, float time) {
    if (deform_stamp == scene.frameStamp()) return;
    deform_stamp = scene.frameStamp();
    if (points.count() != base_positions.count()) points.reserve(base_positions.count());
    points.clear();
    points.append(base_positions.data(), base_positions.count());
    for (Deformer* d : deformers) d->apply(*this, world, scene, time);
    computeBounds();
}

void DeformableMesh::rebuildNormals() {
    if (face_normals_.count() != triangles.count()) face_normals_.reserve(triangles.count());
    face_normals_.clear();
    for (const Triangle& t : triangles) {
        Point3 n{1.0f, 0.0f, 0.0f};
        bool valid = true;
        for (int k = 0; k < 3; ++k) valid = valid && t.point[k] >= 0 && t.point[k] < points.count();
        if (valid) {
            const Point3& p0 = points[t.point[0]];
            const Point3& p1 = points[t.point[1]];
            const Point3& p2 = points[t.point[2]];
            const float ax = p1.x - p0.x, ay = p1.y - p0.y, az = p1.z - p0.z;
            const float bx = p2.x - p0.x, by = p2.y - p0.y, bz = p2.z - p0.z;
            const float cx = ay * bz - az * by, cy = az * bx - ax * bz, cz = ax * by - ay * bx;
            const float len = std::sqrt(cx * cx + cy * cy + cz * cz);
            if (len > 0.0f) n = {cx / len, cy / len, cz / len};
        }
        face_normals_.append(n);
    }
    int32_t at = 0;
    for (int32_t n = 0; n < normals.count() && at < normal_lists.count(); ++n) {
        const int32_t count = normal_lists[at++];
        Point3 sum;
        for (int32_t i = 0; i < count && at < normal_lists.count(); ++i, ++at) {
            const int32_t t = normal_lists[at];
            if (t < 0 || t >= face_normals_.count()) continue;
            sum.x += face_normals_[t].x;
            sum.y += face_normals_[t].y;
            sum.z += face_normals_[t].z;
        }
        const float len = std::sqrt(sum.x * sum.x + sum.y * sum.y + sum.z * sum.z);
        normals[n] = len > 0.0f ? Point3{sum.x / len, sum.y / len, sum.z / len} : Point3{1.0f, 0.0f, 0.0f};
    }
}

bool DeformableMesh::isCulled(Scene& scene, const HMatrix& eye, const HMatrix& world, const HMatrix& projection,
                              float time) {
    deform(scene, world, time);
    return MeshStdLW::isCulled(scene, eye, world, projection, time);
}

void DeformableMesh::render(Scene& scene, const HMatrix& eye, const HMatrix& world, float time) {
    deform(scene, world, time);
    if (normal_stamp != scene.frameStamp()) {
        normal_stamp = scene.frameStamp();
        rebuildNormals();
    }
    MeshStdLW::render(scene, eye, world, time);
}

}  // namespace vexcode
