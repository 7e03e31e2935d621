#pragma once
// Camera views of a marker photograph made with a known pose, for tests and benchmarks: the
// photograph is placed in front of a background at that pose, then blurred, lit and noised.
#include <opencv2/core.hpp>

#include "platform/ar/vision/CameraModel.h"
#include "platform/core/Math.h"

namespace kelvo {

struct ViewSpec {
    double tiltX = 0, tiltY = 0, roll = 0;  // degrees
    // The marker's width on screen when it faces the camera, in pixels, and its centre's
    // offset from the image centre in pixels (image y down).
    double width = 320;
    double offsetX = 0, offsetY = 0;
    double blur = 0;        // Gaussian sigma in pixels
    double noise = 0;       // grey levels (standard deviation)
    double gain = 1;        // brightness: value * gain + bias
    double bias = 0;
};

struct View {
    cv::Mat grey;
    cv::Matx33d rotation;   // marker to camera, OpenCV's camera frame (y down)
    cv::Vec3d translation;
    cv::Matx33d homography; // photograph pixels to view pixels
};

// The background is resized to the view; photograph and background are grey.
View MakeView(const cv::Mat& photograph, const cv::Mat& background, cv::Size size, const CameraIntrinsics& camera,
              const ViewSpec& spec, unsigned seed = 1);

// The farthest any corner of the (one unit wide) marker lies from where the view put it, in
// marker widths, for a pose as the tracker reports it.
double PoseError(const Mat4& pose, const View& view, double aspect);
// The farthest any corner, projected from the pose, lies from where the view shows it, in pixels.
// Far from the camera a small depth error moves the corners a long way in space but little on
// screen, where what is drawn on the marker is seen.
double ImageError(const Mat4& pose, const View& view, double aspect, const CameraIntrinsics& camera);

}  // namespace kelvo
