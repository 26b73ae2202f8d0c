#pragma once

#include "engine/Material.h"

namespace vexcode {

// Wire-frame edges drawn over a mesh's faces: unlit lines pulled slightly toward the
// eye so they win the depth test against the faces they outline.
class EdgeMaterial : public Material {
public:
    void apply(Scene& scene) override;
    void end(Scene& scene) override;
    bool isDoubleSided() const override { return double_sided; }

    bool double_sided = false;
    float line_color[4] = {0, 0, 0, 1};
    float line_width = 1.0f;
};

}  // namespace vexcode
