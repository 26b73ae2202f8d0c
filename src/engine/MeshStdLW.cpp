#include "engine/MeshStdLW.h"

#include "engine/Material.h"
#include "platform/GLHeaders.h"
#include "support/RuntimeException.h"

namespace vexcode {

namespace {

Material* material_at(Scene& scene, int32_t index) {
    return index >= 0 && index < scene.materialCount() ? scene.material(index) : nullptr;
}

// Row 2 of the eye matrix applied to a point: its eye-space depth.
float eye_z(const HMatrix& e, const Point3& p) { return e.m[2] * p.x + e.m[6] * p.y + e.m[10] * p.z + e.m[14]; }

}  // namespace

MeshStdLW::~MeshStdLW() {
    deleteLists();
    for (UVMap* map : uv_maps) delete map;
}

void MeshStdLW::deleteLists() {
    // Lists belong to the context that was current at prepare; deleting them without
    // one is not possible, and the context going away frees them anyway.
    for (uint32_t list : group_lists)
        if (list) glDeleteLists(list, 1);
    group_lists.clear();
    for (uint32_t& list : edge_lists) {
        if (list) glDeleteLists(list, 1);
        list = 0;
    }
}

void MeshStdLW::computeBounds() {
    for (int i = 0; i < 3; ++i) {
        bounds_min[i] = 1e31f;
        bounds_max[i] = -1e31f;
    }
    for (const Point3& p : points) {
        const float c[3] = {p.x, p.y, p.z};
        for (int i = 0; i < 3; ++i) {
            if (c[i] < bounds_min[i]) bounds_min[i] = c[i];
            if (c[i] > bounds_max[i]) bounds_max[i] = c[i];
        }
    }
}

const MeshStdLW::UVMap* MeshStdLW::findUVMap(const TextureMapping& mapping) const {
    const UVMap* found = nullptr;
    for (const UVMap* map : uv_maps)
        if (map->name == mapping.uv_map) found = map;
    if (!found) VX_THROW("Request for nonexisting UVMap \"%s\"!", mapping.uv_map.text());
    return found;
}

void MeshStdLW::emitCorner(const Triangle& t, int32_t tri, int corner, int32_t mapping, const UVMap* uv,
                           const HMatrix& planar) const {
    const int32_t n = t.normal[corner];
    if (n >= 0 && n < normals.count()) glNormal3f(normals[n].x, normals[n].y, normals[n].z);
    const int32_t pi = t.point[corner];
    if (pi < 0 || pi >= points.count()) return;
    const Point3& p = points[pi];
    if (mapping == TextureMapping::kUV) {
        const int32_t c = tri * 3 + corner;
        if (c < uv->corners.count()) {
            const int32_t u = uv->corners[c];
            if (u >= 0 && 2 * int64_t(u) + 1 < uv->uv.count()) glTexCoord2f(uv->uv[2 * u], uv->uv[2 * u + 1]);
        }
    } else if (mapping == TextureMapping::kPlanar) {
        const float* m = planar.m;
        glTexCoord2f(m[0] * p.x + m[4] * p.y + m[8] * p.z + m[12], m[1] * p.x + m[5] * p.y + m[9] * p.z + m[13]);
    }
    glVertex3f(p.x, p.y, p.z);
}

void MeshStdLW::drawGroup(Scene& scene, const Group& group, const HMatrix& world) {
    Material* m = material_at(scene, group.material);
    const TextureMapping* tm = m ? m->textureMapping() : nullptr;
    const int32_t mapping = tm ? tm->mapping : TextureMapping::kNone;
    const UVMap* uv = mapping == TextureMapping::kUV ? findUVMap(*tm) : nullptr;
    HMatrix planar;
    if (mapping == TextureMapping::kPlanar) {
        planar = tm->texture_matrix;
        if (tm->world_coordinates) planar.multiply(world);
    }
    glBegin(GL_TRIANGLES);
    for (int32_t tri : group.triangles) {
        if (tri < 0 || tri >= triangles.count()) continue;
        const Triangle& t = triangles[tri];
        for (int k = 0; k < 3; ++k) emitCorner(t, tri, k, mapping, uv, planar);
    }
    glEnd();
}

void MeshStdLW::drawEdges(Scene& scene, bool double_sided) {
    glBegin(GL_TRIANGLES);
    for (const Group& group : groups) {
        Material* m = material_at(scene, group.material);
        if (!m || m->isDoubleSided() != double_sided) continue;
        for (int32_t tri : group.triangles) {
            if (tri < 0 || tri >= triangles.count()) continue;
            const Triangle& t = triangles[tri];
            const uint8_t bits = tri < edge_bits.count() ? edge_bits[tri] : 0;
            for (int k = 0; k < 3; ++k) {
                const int32_t pi = t.point[k];
                if (pi < 0 || pi >= points.count()) continue;
                glEdgeFlag((bits >> k) & 1 ? GL_TRUE : GL_FALSE);
                glVertex3f(points[pi].x, points[pi].y, points[pi].z);
            }
        }
    }
    glEnd();
    glEdgeFlag(GL_TRUE);
}

void MeshStdLW::prepare(Scene& scene) {
    if (!scene.useDisplayLists()) return;
    deleteLists();
    bool lists_allowed = true;
    for (const Group& group : groups) {
        Material* m = material_at(scene, group.material);
        if (!m) continue;
        const TextureMapping* tm = m->textureMapping();
        if ((tm && tm->mapping == TextureMapping::kPlanar) || m->canBeTransparent()) lists_allowed = false;
    }
    const HMatrix identity;
    if (lists_allowed) {
        for (const Group& group : groups) {
            const GLuint list = glGenLists(1);
            if (!list) VX_THROW("Unable to create OpenGL display lists for mesh \"%s\"", name());
            group_lists.append(list);
            glNewList(list, GL_COMPILE);
            try {
                drawGroup(scene, group, identity);
            } catch (...) {
                glEndList();
                throw;
            }
            glEndList();
        }
    }
    if (edge_material >= 0) {
        for (int d = 0; d < 2; ++d) {
            const GLuint list = glGenLists(1);
            if (!list) VX_THROW("Unable to create OpenGL display lists for mesh \"%s\"", name());
            edge_lists[d] = list;
            glNewList(list, GL_COMPILE);
            drawEdges(scene, d == 1);
            glEndList();
        }
    }
    // With everything compiled the CPU copies of what the lists hold are no longer read.
    if (lists_allowed && (edge_material < 0 || edge_lists[0])) {
        triangles.reserve(0);
        normals.reserve(0);
        edge_bits.reserve(0);
        for (UVMap* map : uv_maps) delete map;
        uv_maps.reserve(0);
    }
}

void MeshStdLW::render(Scene& scene, const HMatrix& eye_in, const HMatrix& world, float time) {
    if (unseen_by_camera || dissolve.channels[0].evaluate(time) >= 1.0f) return;
    const HMatrix& eye = drawMatrix(scene, eye_in);
    glMatrixMode(GL_MODELVIEW);
    glLoadMatrixf(eye.m);
    const bool lists = group_lists.count() == groups.count() && groups.count() > 0;
    for (int32_t i = 0; i < groups.count(); ++i) {
        const Group& group = groups[i];
        Material* m = material_at(scene, group.material);
        if (!m) continue;
        if (m->isTransparent()) {
            for (int32_t tri : group.triangles) {
                if (tri < 0 || tri >= triangles.count()) continue;
                const Triangle& t = triangles[tri];
                float sum = 0.0f;
                for (int k = 0; k < 3; ++k) {
                    const int32_t pi = t.point[k];
                    if (pi >= 0 && pi < points.count()) sum += eye_z(eye, points[pi]);
                }
                TransparentFace face;
                face.mesh = this;
                face.material = group.material;
                face.triangle = tri;
                face.eye = &eye;
                face.world = &world;
                face.depth = sum * 0.33333334f;
                scene.transparentFaces().append(face);
            }
            continue;
        }
        scene.useMaterial(group.material);
        if (lists)
            glCallList(group_lists[i]);
        else
            drawGroup(scene, group, world);
    }
    if (edge_material >= 0 && edge_material + 1 < scene.materialCount()) {
        for (int d = 0; d < 2; ++d) {
            scene.useMaterial(edge_material + d);
            if (edge_lists[d])
                glCallList(edge_lists[d]);
            else
                drawEdges(scene, d == 1);
        }
    }
}

bool MeshStdLW::boxCulled(const HMatrix& eye, const HMatrix& projection) const {
    HMatrix clip = projection;
    clip.multiply(eye);
    const float* c = clip.m;
    uint32_t all = 0x3f;
    for (int corner = 0; corner < 8; ++corner) {
        const float x = corner & 1 ? bounds_max[0] : bounds_min[0];
        const float y = corner & 2 ? bounds_max[1] : bounds_min[1];
        const float z = corner & 4 ? bounds_max[2] : bounds_min[2];
        const float cx = c[0] * x + c[4] * y + c[8] * z + c[12];
        const float cy = c[1] * x + c[5] * y + c[9] * z + c[13];
        const float cz = c[2] * x + c[6] * y + c[10] * z + c[14];
        const float cw = c[3] * x + c[7] * y + c[11] * z + c[15];
        uint32_t code = 0;
        if (cx < -cw) code |= 1;
        if (cx >= cw) code |= 2;
        if (cy < -cw) code |= 4;
        if (cy >= cw) code |= 8;
        if (cz >= cw) code |= 16;
        if (cz < 0) code |= 32;
        all &= code;
    }
    return all != 0;
}

bool MeshStdLW::isCulled(Scene& scene, const HMatrix& eye, const HMatrix&, const HMatrix& projection, float) {
    return boxCulled(drawMatrix(scene, eye), projection);
}

void MeshStdLW::drawTransparent(Scene& scene, const Scene::SortEntry* faces, int32_t count) {
    const TransparentFace* previous = nullptr;
    int32_t mapping = TextureMapping::kNone;
    const UVMap* uv = nullptr;
    HMatrix planar;
    bool open = false;
    for (int32_t i = 0; i < count; ++i) {
        const TransparentFace& f = *faces[i].face;
        if (!previous || f.material != previous->material || f.eye != previous->eye || f.world != previous->world ||
            f.mesh != previous->mesh) {
            if (open) glEnd();
            open = false;
            if (!previous || f.eye != previous->eye) {
                glMatrixMode(GL_MODELVIEW);
                glLoadMatrixf(f.eye->m);
            }
            scene.useMaterial(f.material);
            Material* m = material_at(scene, f.material);
            const TextureMapping* tm = m ? m->textureMapping() : nullptr;
            mapping = tm ? tm->mapping : TextureMapping::kNone;
            uv = mapping == TextureMapping::kUV ? f.mesh->findUVMap(*tm) : nullptr;
            if (mapping == TextureMapping::kPlanar) {
                planar = tm->texture_matrix;
                if (tm->world_coordinates) planar.multiply(*f.world);
            }
            glBegin(GL_TRIANGLES);
            open = true;
        }
        previous = &f;
        const Triangle& t = f.mesh->triangles[f.triangle];
        for (int k = 0; k < 3; ++k) f.mesh->emitCorner(t, f.triangle, k, mapping, uv, planar);
    }
    if (open) glEnd();
}

}  // namespace vexcode
