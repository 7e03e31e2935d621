/*
 * Judges a photograph from the features of its first level alone. Each feature is compared with
 * the others by position and descriptor; one with a close match elsewhere is dropped, and the rest
 * are counted in total and per grid cell. Both the total and the number of well-filled cells must
 * reach their thresholds.
 */
#include "platform/ar/vision/TargetRating.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/ar/vision/Hamming.h"

namespace kelvo {
namespace {

// Two features this close in descriptor are taken for one pattern, unless they are the same
// corner found again at another scale (closer than `samePlace` of the longer side).
constexpr int repeatedDistance = 28;
constexpr float samePlace = 0.03f;
constexpr int gridCells = 4;
constexpr int cellShare = 3;  // a cell counts with this many distinct features
constexpr int suitableDistinct = 50;
constexpr int suitableCells = 4;

}  // namespace

TargetRating RateTarget(const TargetFeatures& features) {
    TargetRating rating;
    // Without levels or a size the rating stays all zeros and unsuitable; the sizes are divisors
    // below.
    if (features.levels.empty() || features.imageWidth <= 0 || features.imageHeight <= 0) return rating;
    const FeatureLevel& level = features.levels.front();
    const std::size_t n = level.Count();
    rating.features = static_cast<int>(n);
    // For a 1000 x 500 photograph this is 30 pixels.
    const float near = samePlace * static_cast<float>(std::max(features.imageWidth, features.imageHeight));
    std::vector<int> inCell(gridCells * gridCells, 0);
    for (std::size_t i = 0; i < n; ++i) {
        const float x = level.xy[2 * i], y = level.xy[2 * i + 1];
        bool repeated = false;
        // The comparison is symmetric, so both copies of a repeated pattern are dropped, not only
        // the later one.
        for (std::size_t j = 0; j < n && !repeated; ++j) {
            if (j == i || std::hypot(level.xy[2 * j] - x, level.xy[2 * j + 1] - y) < near) continue;
            repeated = HammingDistance(level.descriptors.data() + i * featureDescriptorBytes,
                                       level.descriptors.data() + j * featureDescriptorBytes) <= repeatedDistance;
        }
        if (repeated) continue;
        ++rating.distinct;
        // An x equal to the width gives 4, which the clamp brings back to column 3, inside the 16
        // counts.
        const int cx = std::clamp(static_cast<int>(x * gridCells / static_cast<float>(features.imageWidth)), 0, gridCells - 1);
        const int cy = std::clamp(static_cast<int>(y * gridCells / static_cast<float>(features.imageHeight)), 0, gridCells - 1);
        ++inCell[static_cast<std::size_t>(cy * gridCells + cx)];
    }
    rating.coveredCells = static_cast<int>(std::count_if(inCell.begin(), inCell.end(), [](int c) { return c >= cellShare; }));
    rating.suitable = rating.distinct >= suitableDistinct && rating.coveredCells >= suitableCells;
    return rating;
}

}  // namespace kelvo
