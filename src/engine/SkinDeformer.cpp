#include "engine/SkinDeformer.h"

#include <cmath>

#include "engine/Bone.h"

namespace vexcode {

namespace {

constexpr float kRadToDeg = 57.29578f;

float length(float x, float y, float z) { return HMatrix::vectorLength(x, y, z); }

}  // namespace

HMatrix SkinDeformer::restMatrix(const HMatrix& parent_rest, const float rest_position[3],
                                 const float rest_direction[3]) {
    HMatrix m = parent_rest;
    m.translate(rest_position[0], rest_position[1], -rest_position[2]);
    m.rotateY(rest_direction[0] * -kRadToDeg);
    m.rotateX(rest_direction[1] * -kRadToDeg);
    m.rotateZ(rest_direction[2] * kRadToDeg);
    return m;
}

float SkinDeformer::segmentDistance(const Point3& a, const Point3& b, const Point3& v) {
    const float abx = b.x - a.x, aby = b.y - a.y, abz = b.z - a.z;
    const float avx = v.x - a.x, avy = v.y - a.y, avz = v.z - a.z;
    const float bvx = v.x - b.x, bvy = v.y - b.y, bvz = v.z - b.z;
    const float ab = length(abx, aby, abz);
    const float av = length(avx, avy, avz);
    if (ab == 0.0f) return av;
    const float bv = length(bvx, bvy, bvz);
    if (av == 0.0f || bv == 0.0f) return 0.0f;
    // Behind a: the angle at a between a->v and a->b is 90 degrees or more.
    if (avx * abx + avy * aby + avz * abz <= 0.0f) return av;
    // Beyond b, seen likewise from b.
    const float cos_b = -(bvx * abx + bvy * aby + bvz * abz) / (bv * ab);
    if (cos_b <= 0.0f) return bv;
    const float sin_b = std::sqrt(std::fmax(0.0f, 1.0f - cos_b * cos_b));
    return bv * sin_b;
}

float SkinDeformer::boneWeight(const RestBone& b, const Point3& v, int32_t index, int32_t falloff) {
    float w = 0.1f;
    if (!b.weight_map_only) {
        const Point3 a = b.rest.transform({0.0f, 0.0f, 0.0f});
        const Point3 e = b.rest.transform({0.0f, 0.0f, -b.rest_length});
        const float d = segmentDistance(a, e, v);
        float s = b.scale_strength ? b.strength * b.rest_length : b.strength;
        if (b.limited_range && d > b.max_range) s = 0.0f;
        if (b.limited_range && d < b.min_range)
            w = s * 1000000.0f;
        else
            w = s / (std::pow(d, float(falloff)) + 0.000001f);
        w *= 0.1f;
    }
    if (b.map_weights && index >= 0 && index < b.map_count)
        w = b.normalization ? w * b.map_weights[index] : b.map_weights[index];
    return w;
}

void SkinDeformer::buildWeights(const Point3* points, int32_t count, const RestBone* rest_bones,
                                const int32_t* bone_indices, int32_t bone_count, int32_t falloff) {
    influences.clear();
    influences.reserve(bone_count > 0 ? bone_count : 0);
    for (int32_t i = 0; i < bone_count; ++i) {
        Influence inf;
        inf.bone = bone_indices[i];
        inf.weights.reserve(count);
        for (int32_t v = 0; v < count; ++v) inf.weights.append(boneWeight(rest_bones[i], points[v], v, falloff));
        influences.append(inf);
    }
    for (int32_t v = 0; v < count; ++v) {
        float sum = 0.0f;
        for (Influence& inf : influences) sum += inf.weights[v];
        if (sum == 0.0f) continue;
        for (Influence& inf : influences) inf.weights[v] /= sum;
    }
}

void SkinDeformer::deform(Point3* points, int32_t count, const Bone* const* bones, int32_t bone_count,
                          BufferT<Point3>& scratch) const {
    scratch.clear();
    scratch.append(points, count);
    for (int32_t v = 0; v < count; ++v) points[v] = Point3{};
    const Point3* rest = scratch.data();
    for (const Influence& inf : influences) {
        if (inf.bone < 0 || inf.bone >= bone_count || !bones[inf.bone]) continue;
        HMatrix k = bones[inf.bone]->currentMatrix();
        k.multiply(bones[inf.bone]->restInverseMatrix());
        const int32_t n = inf.weights.count() < count ? inf.weights.count() : count;
        const float* w = inf.weights.data();
        for (int32_t v = 0; v < n; ++v) {
            const Point3 p = k.transform(rest[v]);
            points[v].x += w[v] * p.x;
            points[v].y += w[v] * p.y;
            points[v].z += w[v] * p.z;
        }
    }
}

}  // namespace vexcode
