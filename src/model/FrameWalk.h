#pragma once

#include <cstdint>

#include "model/DemoEffectC.h"
#include "model/DemoLayerC.h"
#include "model/DemoSceneC.h"
#include "model/TimeSpanC.h"

// The walk of one frame at scene time `time`, shared by the run loop and the scenes
// nested in effects and images: layers from the last to the first, and in an active
// layer its effects from the last to the first, so the first layer and its first
// effect end up on top. `visit(effect, local_time)` is called for every active effect;
// local time = time - layer offset - effect offset. Allocates nothing.
template <typename Visit>
void walk_frame(DemoSceneC& scene, int32_t time, Visit&& visit) {
    for (int l = scene.layer_count() - 1; l >= 0; --l) {
        DemoLayerC* layer = scene.layer_at(l);
        TimeSpanC* layer_span = layer->get_time_span();
        if (!layer_span || !layer_span->active_at(time)) continue;
        // Inside an active segment the differences are key times, so they fit int32.
        const int64_t layer_time = int64_t(time) - layer_span->offset();
        for (int e = layer->effect_count() - 1; e >= 0; --e) {
            DemoEffectC* effect = layer->effect_at(e);
            TimeSpanC* span = effect->get_time_span();
            if (!span || !span->active_at(layer_time)) continue;
            visit(effect, int32_t(layer_time - span->offset()));
        }
    }
}

// Draws every active effect of the scene at its local time.
inline void draw_frame(DemoSceneC& scene, int32_t time) {
    walk_frame(scene, time, [](DemoEffectC* effect, int32_t local_time) { effect->draw(local_time); });
}
