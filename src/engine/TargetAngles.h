#pragma once

#include "engine/Point3.h"

namespace vexcode {

// Heading (about y) and pitch (about x), in degrees, that turn an item at `from` toward
// `to`; an item faces -z, so a target straight ahead on +z has heading 180.
float headingToTarget(const Point3& from, const Point3& to);
float pitchToTarget(const Point3& from, const Point3& to);

}  // namespace vexcode
