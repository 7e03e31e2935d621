#pragma once
// Features of marker photographs and camera frames: ORB keypoints with their 32-byte binary
// descriptors. A marker photograph is described at several scales so that it is found both
// near the camera and far from it.
#include <opencv2/core.hpp>

#include "platform/ar/CameraFrame.h"
#include "platform/ar/TargetData.h"
#include "platform/media/Picture.h"

namespace kelvo {

// The photograph as grey, top row first.
cv::Mat GreyOf(const Picture& picture);
// A view of the grey image's pixels (no copy).
cv::Mat MatOf(const GreyImage& grey);

// The photograph's features at the levels the trackers and the recognition index use.
TargetFeatures ExtractTargetFeatures(const cv::Mat& grey);
// Target data for a photograph, as CreateImageTargetFromData reads it.
std::vector<std::uint8_t> MakeTargetData(const Picture& photograph, const std::string& name, float scale);

// A keypoint's orientation in degrees as a step of a full turn in 256.
std::uint8_t AngleStep(float degrees);

struct FrameFeatures {
    std::vector<cv::Point2f> points;
    std::vector<std::uint8_t> angles;  // AngleStep of each point's orientation
    cv::Mat descriptors;  // one CV_8U row of featureDescriptorBytes per point
};

// Features only where the mask (if any) is not zero.
FrameFeatures ExtractFrameFeatures(const cv::Mat& grey, int maxFeatures = 1000, const cv::Mat& mask = {});

}  // namespace kelvo
