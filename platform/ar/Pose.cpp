/*
 * Splits a pose matrix into an element's local position, rotation and scale, and builds one from
 * position and angles.
 */
#include "platform/ar/Pose.h"

namespace kelvo {

void ApplyPose(Element& element, const Mat4& pose) {
    element.localPosition = pose.Translation();
    element.localRotation = pose.Rotation();
    element.localScale = pose.LossyScale();
}

Mat4 PoseFrom(Vec3 position, Vec3 eulerDegrees) {
    return Mat4::TRS(position, Quat::Euler(eulerDegrees), {1, 1, 1});
}

}  // namespace kelvo
