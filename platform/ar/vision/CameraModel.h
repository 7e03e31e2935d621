#pragma once
// The camera's intrinsics and the pose of a planar marker from where its corners appear.
#include <optional>

#include <opencv2/core.hpp>

#include "platform/core/Math.h"

namespace kelvo {

struct CameraIntrinsics {
    double fx = 0, fy = 0, cx = 0, cy = 0;  // pixels of the image they describe

    // Square pixels, the principal point in the middle.
    static CameraIntrinsics FromVerticalFieldOfView(int width, int height, double degrees);
    CameraIntrinsics Scaled(double factor) const { return {fx * factor, fy * factor, cx * factor, cy * factor}; }
    cv::Matx33d Matrix() const { return {fx, 0, cx, 0, fy, cy, 0, 0, 1}; }
};

// Where the photograph's corners land under the homography: top left, top right, bottom right,
// bottom left.
std::array<cv::Point2f, 4> ProjectCorners(const cv::Matx33d& homography, int photoWidth, int photoHeight);

// A homography that a real view of a flat picture can give: the corners stay in order (a convex
// quadrilateral of the same orientation) and cover a sensible part of the image.
bool PlausibleView(const std::array<cv::Point2f, 4>& corners, cv::Size image);

// The marker's pose for the engine (see TargetEvents::OnTracking) from where the photograph's
// corners appear in the image (as ProjectCorners orders them); nothing when no pose explains them.
std::optional<Mat4> PoseFromCorners(const std::array<cv::Point2f, 4>& corners, int photoWidth, int photoHeight,
                                    const CameraIntrinsics& camera);

}  // namespace kelvo
