#include "platform/ar/vision/EnlargedSearch.h"

#include <algorithm>

#include <opencv2/imgproc.hpp>

#include "platform/ar/vision/Alignment.h"
#include "platform/ar/vision/CameraModel.h"

namespace kelvo {
namespace {

// The farthest pair MatchDescriptors keeps.
constexpr int maxDistance = 64;

// A pair weighs more the closer its descriptors: right pairs are closer than chance ones.
int WeightOf(int distance) { return std::max(0, maxDistance - distance); }

}  // namespace

std::vector<PairCluster> DensestWindows(const Correspondences& pairs, cv::Size frame, int side, int count) {
    std::vector<PairCluster> out;
    const std::vector<cv::Point2f>& framePoints = pairs.framePoints;
    if (framePoints.empty() || frame.width < side || frame.height < side) return out;
    // Weights per cell of a quarter of the side, then the blocks of 4 x 4 cells with the most, each
    // found with the cells of those before it emptied.
    const int cell = std::max(1, side / 4);
    const int columns = (frame.width + cell - 1) / cell, rows = (frame.height + cell - 1) / cell;
    cv::Mat weights(rows, columns, CV_32S, cv::Scalar(0));
    for (std::size_t i = 0; i < framePoints.size(); ++i) {
        const auto& p = framePoints[i];
        const int x = std::clamp(static_cast<int>(p.x) / cell, 0, columns - 1);
        const int y = std::clamp(static_cast<int>(p.y) / cell, 0, rows - 1);
        weights.at<int>(y, x) += WeightOf(pairs.distances[i]);
    }
    const double evenShare = cv::sum(weights)[0] * side * side / static_cast<double>(frame.area());
    const int span = std::min({4, columns, rows});
    // With the turns known, one square more than asked is found by weight, and the squares are
    // ranked by the weight of their pairs turned alike: a small marker's right pairs share the
    // view's turn, where the chance pairs of a busy background, which can outweigh them, take any.
    const bool turned = !pairs.turns.empty();
    while (static_cast<int>(out.size()) < count + turned) {
        int best = 0;
        cv::Rect block;
        for (int y = 0; y + span <= rows; ++y)
            for (int x = 0; x + span <= columns; ++x) {
                const int n = static_cast<int>(cv::sum(weights(cv::Rect(x, y, span, span)))[0]);
                if (n > best) {
                    best = n;
                    block = {x, y, span, span};
                }
            }
        if (best == 0) break;
        weights(block).setTo(0);
        // The block's middle, with the window moved inside the frame.
        const int cx = block.x * cell + span * cell / 2, cy = block.y * cell + span * cell / 2;
        const cv::Rect window(std::clamp(cx - side / 2, 0, frame.width - side),
                              std::clamp(cy - side / 2, 0, frame.height - side), side, side);
        out.push_back({window, best - evenShare});
    }
    if (turned) {
        std::vector<std::pair<int, std::size_t>> ranked;  // minus the weight turned alike, square
        for (std::size_t w = 0; w < out.size(); ++w) {
            TurnHistogram histogram{};
            for (std::size_t i = 0; i < framePoints.size(); ++i)
                if (out[w].window.contains(framePoints[i]))
                    histogram[static_cast<std::size_t>(TurnWindow::Bin(pairs.turns[i]))] += WeightOf(pairs.distances[i]);
            ranked.emplace_back(-CrowdedTurnWindow(histogram).count, w);
        }
        std::stable_sort(ranked.begin(), ranked.end());
        std::vector<PairCluster> kept;
        for (std::size_t k = 0; k < ranked.size() && static_cast<int>(k) < count; ++k) kept.push_back(out[ranked[k].second]);
        out = std::move(kept);
    }
    return out;
}

std::optional<MarkerMatch> SearchEnlarged(const cv::Mat& grey, const cv::Rect& window, const MarkerModel& marker,
                                          const EnlargedSearchSettings& settings, const DetectionSettings& detection) {
    cv::Mat enlarged;
    const double f = settings.factor;
    cv::resize(grey(window), enlarged, {}, f, f, cv::INTER_LINEAR);
    FrameFeatures features = ExtractFrameFeatures(enlarged, settings.features);
    DetectionSettings enough = detection;
    enough.minInliers = settings.minInliers;
    auto match = FitMarker(MatchDescriptors(features, marker, enough), marker, enlarged.size(), enough);
    if (!match) return std::nullopt;
    // Feature positions are coarse in an enlarged picture: the photograph aligned to it is finer.
    // A match it does not confirm must keep as many pairs as a detection in the whole frame, or
    // its pose is often far off.
    bool aligned = false;
    for (int round = 0; round < 3; ++round) {
        auto alignment = AlignMarker(enlarged, marker, match->homography, match->markerPoints);
        if (!alignment) break;
        aligned = true;
        match->homography = alignment->homography;
        match->markerPoints = std::move(alignment->markerPoints);
        match->framePoints = std::move(alignment->framePoints);
    }
    if (!aligned && static_cast<int>(match->markerPoints.size()) < detection.minInliers) return std::nullopt;
    // Enlarged pixel centres back to frame pixel centres.
    const double shift = 0.5 / f - 0.5;
    const cv::Matx33d back(1 / f, 0, window.x + shift, 0, 1 / f, window.y + shift, 0, 0, 1);
    match->homography = back * match->homography;
    for (auto& p : match->framePoints)
        p = {static_cast<float>(p.x / f + window.x + shift), static_cast<float>(p.y / f + window.y + shift)};
    if (!PlausibleView(ProjectCorners(match->homography, marker.width, marker.height), grey.size())) return std::nullopt;
    return match;
}

}  // namespace kelvo
