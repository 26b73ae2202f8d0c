#include "engine/Camera.h"

#include <cmath>

#include "engine/TargetAngles.h"

namespace vexcode {

void Camera::viewMatrix(HMatrix& out, float time, const Point3* camera_position, const Point3* target_position) {
    float p[3], hpb[3];
    channels.position(time, p);
    channels.rotation(time, hpb);
    out.identity();
    out.rotateZ(-hpb[2]);
    if (camera_position && target_position) {
        // The camera's orientation S, inverted by transposing (it is a pure rotation).
        HMatrix s;
        if (heading_target && pitch_target) {
            s.loadLookAt(*camera_position, *target_position);
        } else {
            s.rotateY(heading_target ? headingToTarget(*camera_position, *target_position) : hpb[0]);
            s.rotateX(pitch_target ? pitchToTarget(*camera_position, *target_position) : hpb[1]);
        }
        s.transpose();
        out.multiply(s);
    } else {
        out.rotateX(-hpb[1]);
        out.rotateY(-hpb[0]);
    }
    out.rotateZ(-pivot_rotation[2]);
    out.rotateX(-pivot_rotation[1]);
    out.rotateY(-pivot_rotation[0]);
    out.translate(-p[0], -p[1], -p[2]);
}

void Camera::perspective(float time, float& fov, float& aspect, int32_t& width, int32_t& height, float& z_near,
                         float& z_far) {
    const float z = zoom.channels[0].evaluate(time);
    fov = float(std::atan2(1.0 / (double(z) / (double(frame_width) / double(frame_height))), 1.0) *
                114.59155902616465);
    aspect = pixel_aspect;
    width = frame_width;
    height = frame_height;
    z_near = kNear;
    z_far = kFar;
}

void Camera::projection(HMatrix& out, float time) {
    float z = zoom.channels[0].evaluate(time);
    if (!(z >= 0.001f)) z = 0.001f;
    const float fov_y = float(std::atan2(1.0 / double(z), 1.0) * 114.59155902616465);
    const float aspect = float(double(frame_width) / double(frame_height) * double(pixel_aspect));
    out.loadPerspective(fov_y, aspect, kNear, kFar);
}

}  // namespace vexcode
