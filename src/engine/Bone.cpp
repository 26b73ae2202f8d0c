#include "engine/Bone.h"

#include "platform/GLHeaders.h"

namespace vexcode {

void Bone::update(const SceneNode& node, const Bone* parent_bone) {
    if (parent_bone) {
        current = parent_bone->current;
        current.multiply(node.local);
    } else {
        current = node.local;
    }
}

void Bone::draw(Scene&, const SceneNode& node) {
    glPushAttrib(GL_ENABLE_BIT);
    glDisable(GL_LIGHTING);
    glDisable(GL_TEXTURE_2D);
    glMatrixMode(GL_MODELVIEW);
    glLoadMatrixf(node.eye.m);
    glBegin(GL_LINES);
    glVertex3f(0.0f, 0.0f, 0.0f);
    glVertex3f(0.0f, 0.0f, -rest_length);
    glEnd();
    glPopAttrib();
}

}  // namespace vexcode
