#pragma once
// Writing a tracked pose (a 4x4 marker-to-camera matrix) into an element's transform.
#include "platform/core/Element.h"

namespace kelvo {

// Sets the element's local position, rotation and scale from the pose.
void ApplyPose(Element& element, const Mat4& pose);

// The pose of a marker at a position with a rotation (Euler degrees), unit scale.
Mat4 PoseFrom(Vec3 position, Vec3 eulerDegrees);

}  // namespace kelvo
