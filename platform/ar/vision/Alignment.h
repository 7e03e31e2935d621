#pragma once
// Aligning a found marker to the pixel: the reference photograph is warped into the frame by the
// current homography and optical flow measures what remains between it and the frame, point by
// point. Feature positions alone are only good to a pixel or two at coarse pyramid levels.
#include <optional>
#include <vector>

#include <opencv2/core.hpp>

#include "platform/ar/vision/MarkerModel.h"

namespace kelvo {

struct Alignment {
    cv::Matx33d homography;
    std::vector<cv::Point2f> markerPoints;
    std::vector<cv::Point2f> framePoints;
};

// Nothing when the model has no reference or too few points agree.
std::optional<Alignment> AlignMarker(const cv::Mat& frame, const MarkerModel& model, const cv::Matx33d& homography,
                                     const std::vector<cv::Point2f>& markerPoints);

}  // namespace kelvo
