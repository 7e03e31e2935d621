#pragma once
// A second look for markers too small in the frame to give enough features: the part of the
// frame where a marker's descriptor pairs gather most densely is enlarged and searched again.
// Enlarged, a marker 80 pixels wide is described by the finer corners that at its own size fall
// below the detector's patch.
#include <optional>
#include <vector>

#include <opencv2/core.hpp>

#include "platform/ar/vision/MarkerModel.h"

namespace kelvo {

struct EnlargedSearchSettings {
    int side = 240;        // frame pixels of the square searched again
    int factor = 2;        // how much it is enlarged
    int features = 500;    // features taken from the enlarged square
    // Pairs a fit must keep there: fewer than in a whole frame, since the square holds fewer
    // features by chance.
    int minInliers = 12;
    // The square's weight beyond an even spread of all the pairs' weight, below which it is not
    // looked at (one close pair weighs up to 64).
    double minExcess = 300;
    // A marker still not found is looked for in its next heaviest square in the next search, up
    // to this many squares in turn, since chance pairs can outweigh a small marker's.
    int squaresInTurn = 3;
};

struct PairCluster {
    cv::Rect window;    // frame pixels, inside the frame
    double excess = 0;  // the pairs' weight inside it beyond an even spread over the frame
};

// Up to `count` squares of the given side where the pairs, each weighed by how close its
// descriptors are, weigh most, apart from one another; heaviest first, or, with the pairs' turns
// known, the one whose pairs turned alike weigh most first. None without pairs or in a frame
// smaller than the square.
std::vector<PairCluster> DensestWindows(const Correspondences& pairs, cv::Size frame, int side, int count);

// The marker searched for in the enlarged window; the match in frame pixels.
std::optional<MarkerMatch> SearchEnlarged(const cv::Mat& grey, const cv::Rect& window, const MarkerModel& marker,
                                          const EnlargedSearchSettings& settings, const DetectionSettings& detection);

}  // namespace kelvo
