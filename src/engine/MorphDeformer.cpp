#include "engine/MorphDeformer.h"

#include <cmath>

namespace vexcode {

void MorphDeformer::apply(Point3* points, int32_t count, const BufferT<Point3>* const* targets, int32_t target_count,
                          float time) {
    if (target_count <= 0) return;
    const float a = amount.channels[0].evaluate(time);
    const Point3* source = points;
    const BufferT<Point3>* target = targets[0];
    float factor = a;
    // The integer part stays a float until it is limited to the target count, so an
    // amount beyond int range (or NaN) never reaches a conversion.
    const float whole = std::trunc(a);
    if (a > 0.0f && whole >= 1.0f && target_count > 1) {
        const int32_t i = whole >= float(target_count - 1) ? target_count - 1 : int32_t(whole);
        source = targets[i - 1]->data();
        target = targets[i];
        factor = a - float(i);
        const int32_t source_count = targets[i - 1]->count();
        if (source_count < count) count = source_count;
    }
    if (!target) return;
    const int32_t n = target->count() < count ? target->count() : count;
    const Point3* to = target->data();
    for (int32_t v = 0; v < n; ++v) {
        points[v].x = source[v].x + (to[v].x - source[v].x) * factor;
        points[v].y = source[v].y + (to[v].y - source[v].y) * factor;
        points[v].z = source[v].z + (to[v].z - source[v].z) * factor;
    }
}

}  // namespace vexcode
