#include "engine/EdgeMaterial.h"

#include "platform/GLHeaders.h"

namespace vexcode {

void EdgeMaterial::apply(Scene&) {
    if (double_sided)
        glDisable(GL_CULL_FACE);
    else
        glEnable(GL_CULL_FACE);
    glDisable(GL_LIGHTING);
    glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
    glEnable(GL_POLYGON_OFFSET_LINE);
    glPolygonOffset(0.0f, -2.0f);
    glLineWidth(line_width);
    glColor4fv(line_color);
}

void EdgeMaterial::end(Scene&) {
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glPolygonOffset(0.0f, 0.0f);
    glDisable(GL_POLYGON_OFFSET_LINE);
    glEnable(GL_LIGHTING);
}

}  // namespace vexcode
