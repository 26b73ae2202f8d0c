#include "engine/DisplacementMapLW.h"

#include <algorithm>
#include <cmath>

#include "demosystem/FileRefC.h"
#include "demosystem/ImportedItemC.h"
#include "engine/TextureManager.h"
#include "image/Bitmap.h"
#include "image/GrayRamImageC.h"
#include "support/RuntimeException.h"

namespace vexcode {

namespace {

constexpr int kMaxLayersPerPass = 4;

const Bitmap* picture_of(Scene& scene, const DisplacementMapLW::Layer& layer) {
    if (layer.picture) return layer.picture;
    TextureManager* textures = scene.textureManager();
    if (!textures || layer.image < 1 || layer.image > textures->count()) return nullptr;
    FileRefC* file = textures->entry(layer.image).file;
    ImportedItemC* item = file ? file->get_item() : nullptr;
    if (!item || !(item->get_class_ident() == ClassIdentC(GrayRamImageC::kIdent[0], GrayRamImageC::kIdent[1])))
        return nullptr;
    return static_cast<GrayRamImageC*>(item)->picture();
}

bool power_of_two(int32_t n) { return n > 0 && (n & (n - 1)) == 0; }

}  // namespace

DisplacementMapLW::~DisplacementMapLW() {
    for (Layer* l : layers) delete l;
}

void DisplacementMapLW::texelMatrix(HMatrix& out, importlw::LWDisplacementTexture& texture, int32_t width, int32_t height,
                                    float time) {
    float centre[3], rotation[3], size[3];
    texture.transform.position(time, centre);
    texture.transform.rotation(time, rotation);
    texture.transform.scale(time, size);
    out.identity();
    out.scale(float(width), float(height), 1.0f);
    if (texture.axis == 0) out.rotateY(-90.0f);
    if (texture.axis == 1) out.rotateX(-90.0f);
    out.translate(0.5f, 0.5f, 0.5f);
    out.scale(1.0f / size[0], 1.0f / size[1], 1.0f / size[2]);
    out.rotateX(-rotation[1]);
    out.rotateY(-rotation[0]);
    out.rotateZ(-rotation[2]);
    out.translate(-centre[0], -centre[1], -centre[2]);
    if (texture.axis == 1) out.scale(1.0f, 1.0f, -1.0f);
}

float DisplacementMapLW::sample(const Bitmap& picture, float u, float v, bool clamp_u, bool clamp_v) {
    const int32_t w = picture.width(), h = picture.height();
    // Far outside the int range the texel index is meaningless; keep the cast defined.
    const float fu = std::floor(std::clamp(u, -1e9f, 1e9f)), fv = std::floor(std::clamp(v, -1e9f, 1e9f));
    const float du = std::isnan(u) ? 0.0f : u - fu, dv = std::isnan(v) ? 0.0f : v - fv;
    int32_t x0 = std::isnan(fu) ? 0 : int32_t(fu), y0 = std::isnan(fv) ? 0 : int32_t(fv);
    int32_t x1 = x0 + 1, y1 = y0 + 1;
    if (clamp_u)
        x0 = std::clamp(x0, 0, w - 1), x1 = std::clamp(x1, 0, w - 1);
    else
        x0 &= w - 1, x1 &= w - 1;
    if (clamp_v)
        y0 = std::clamp(y0, 0, h - 1), y1 = std::clamp(y1, 0, h - 1);
    else
        y0 &= h - 1, y1 &= h - 1;
    const float a = picture.row(y0)[x0], b = picture.row(y0)[x1];
    const float c = picture.row(y1)[x0], d = picture.row(y1)[x1];
    const float top = a + (b - a) * du, bottom = c + (d - c) * du;
    return top + (bottom - top) * dv;
}

void DisplacementMapLW::apply(DeformableMesh& mesh, const HMatrix& world, Scene& scene, float time) {
    for (int pass = 0; pass < 2; ++pass) {
        const bool world_pass = pass == 1;
        float remaining = 1.0f;
        int taken = 0;
        for (Layer* layer : layers) {
            if (layer->texture.world_coordinates != world_pass) continue;
            if (taken == kMaxLayersPerPass) break;
            ++taken;
            importlw::LWDisplacementTexture& t = layer->texture;
            const float o = std::clamp(t.opacity.channels[0].evaluate(time), 0.0f, 1.0f);
            const float scale = o * remaining * t.amplitude.channels[0].evaluate(time) * 0.003921569f;
            remaining *= 1.0f - o;
            const Bitmap* picture = picture_of(scene, *layer);
            if (!picture) continue;
            if (!power_of_two(picture->width()) || !power_of_two(picture->height()))
                VX_THROW("Width and height of displacement maps must be power of 2,in object \"%s\"", mesh.name());
            if (world_pass && mesh.world_stamp != scene.frameStamp()) {
                world.transformPoints(mesh.points.data(), mesh.points.count());
                mesh.markWorldSpace(scene);
            }
            HMatrix m;
            texelMatrix(m, t, picture->width(), picture->height(), time);
            const int axis = std::clamp(t.axis, 0, 2);
            const bool clamp_u = t.wrap_width == 3, clamp_v = t.wrap_height == 3;
            for (Point3& p : mesh.points) {
                const float u = m.m[0] * p.x + m.m[4] * p.y + m.m[8] * p.z + m.m[12];
                const float v = m.m[1] * p.x + m.m[5] * p.y + m.m[9] * p.z + m.m[13];
                const float d = sample(*picture, u, v, clamp_u, clamp_v) * scale;
                (axis == 0 ? p.x : axis == 1 ? p.y : p.z) += d;
            }
        }
    }
}

}  // namespace vexcode
