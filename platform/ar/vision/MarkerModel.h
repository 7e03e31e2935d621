#pragma once
// One marker as the detector matches against it: all its levels' descriptors in one matrix with
// their photograph positions.
#include <array>
#include <optional>
#include <vector>

#include <opencv2/core.hpp>

#include "platform/ar/TargetFeatures.h"
#include "platform/ar/vision/Features.h"

namespace kelvo {

struct MarkerModel {
    int width = 0;   // photograph pixels
    int height = 0;
    std::vector<cv::Point2f> points;
    std::vector<std::uint8_t> angles;  // AngleStep per point; empty when the target data has none
    cv::Mat descriptors;
    // The grey photograph at its largest level's size and then halved again and again (so that
    // it is warped into a frame without aliasing), and the largest size against the
    // photograph's; empty when the target came without one.
    std::vector<cv::Mat> reference;
    double referenceScale = 1;

    static MarkerModel From(const TargetFeatures& features);
};

// A detection: the homography from photograph pixels to frame pixels and the matched pairs it
// explains.
struct MarkerMatch {
    cv::Matx33d homography;
    std::vector<cv::Point2f> markerPoints;
    std::vector<cv::Point2f> framePoints;
};

struct DetectionSettings {
    float ratio = 0.8f;            // best match against the next best at another place
    int minInliers = 15;
    double inlierShare = 0.05;     // of the matches that pass the ratio test
    double reprojection = 3.0;     // pixels
};

// Frame and marker points whose descriptors match (nearest against next best), before geometry.
struct Correspondences {
    std::vector<cv::Point2f> markerPoints;
    std::vector<cv::Point2f> framePoints;
    std::vector<int> distances;  // Hamming distance of each pair's descriptors
    // How far each pair's frame keypoint is turned against its marker keypoint (AngleStep);
    // empty when the angles are not known.
    std::vector<std::uint8_t> turns;
};
Correspondences MatchDescriptors(const FrameFeatures& frame, const MarkerModel& marker, const DetectionSettings& settings);

// How far a frame keypoint is turned against the marker keypoint it is paired with.
inline std::uint8_t TurnOf(std::uint8_t frameAngle, std::uint8_t markerAngle) {
    return static_cast<std::uint8_t>(frameAngle - markerAngle);
}
struct TurnWindow {
    static constexpr int bins = 32, width = 5;  // a window of about 56 degrees
    static int Bin(std::uint8_t turn) { return turn * bins / 256; }
    int start = 0;  // bin
    int count = 0;  // turns in it, or their weight
    bool Holds(std::uint8_t turn) const { return (Bin(turn) - start + bins) % bins < width; }
};
// Turns per bin, or their weights.
using TurnHistogram = std::array<int, TurnWindow::bins>;
// The most crowded window of turns (AngleStep of a frame keypoint's orientation against its
// marker keypoint's): the right pairs of a view share its turn, as far as perspective bends it,
// where chance pairs take any.
TurnWindow CrowdedTurnWindow(const TurnHistogram& histogram);
TurnWindow CrowdedTurnWindow(const std::vector<std::uint8_t>& turns);

// The homography from marker to frame points, first searched among the pairs where the right
// ones gather (turned alike, or else with the closest descriptors): far fewer draws find them
// there than among all pairs. Without the turns, chance pairs can crowd the closest ones and
// that search settle on a few of them: when it keeps fewer than `enough` pairs, MAGSAC++, which
// draws from all pairs alike, is tried as well and the fit that keeps more wins. The pairs are
// left with those it explains; nothing (and the pairs reordered) when there is none.
std::optional<cv::Matx33d> FitHomography(Correspondences& pairs, double reprojection, int iterations, int enough);

// The step at which a marker was not found, for the benchmark's account of missed views.
enum class DetectionFailure { none, fewMatches, noHomography, fewInliers, implausible };

std::optional<MarkerMatch> MatchMarker(const FrameFeatures& frame, const MarkerModel& marker, cv::Size frameSize,
                                       const DetectionSettings& settings = {}, DetectionFailure* failure = nullptr);
// The second half of MatchMarker, for pairs matched already.
std::optional<MarkerMatch> FitMarker(Correspondences pairs, const MarkerModel& marker, cv::Size frameSize,
                                     const DetectionSettings& settings = {}, DetectionFailure* failure = nullptr);

}  // namespace kelvo
