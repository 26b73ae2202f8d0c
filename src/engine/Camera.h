#pragma once

#include <cstdint>

#include "engine/HMatrix.h"
#include "engine/SceneObject.h"
#include "lightwave/Envelope.h"

namespace vexcode {

// A camera with its own copy of its node's channels (degrees), its zoom factor and its
// frame. The virtual order is binding: name, prepare, destroy, view matrix, frame hook,
// perspective, projection.
class Camera : public SceneObject {
public:
    // The view matrix at `time`: the inverse of the camera's placement, turned toward
    // the target by the heading and pitch target flags when both world positions are
    // given (null: the keyed heading and pitch).
    virtual void viewMatrix(HMatrix& out, float time, const Point3* camera_position, const Point3* target_position);
    // Called once per frame; nothing to do for this camera.
    virtual void frameHook() {}
    // The frame as the demo's viewport needs it: the field of view in degrees (2 atan of
    // the frame's aspect over the zoom), pixel aspect, frame size and the depth range.
    virtual void perspective(float time, float& fov, float& pixel_aspect, int32_t& width, int32_t& height,
                             float& z_near, float& z_far);
    // The OpenGL projection at `time` (vertical field of view 2 atan(1 / zoom), zoom at
    // least 0.001). Throws as loadPerspective does for a frame of width 0.
    virtual void projection(HMatrix& out, float time);

    static constexpr float kNear = 0.01f;
    static constexpr float kFar = 10000.0f;

    ScalarEnvelope zoom{3.2f};
    MotionEnvelope channels;
    bool heading_target = false;
    bool pitch_target = false;
    Point3 pivot_position;
    float pivot_rotation[3] = {0, 0, 0};  // heading, pitch, bank
    int32_t frame_width = 640;
    int32_t frame_height = 480;
    float pixel_aspect = 1.0f;
};

}  // namespace vexcode
