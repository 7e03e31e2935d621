#include "platform/ar/vision/MarkerModel.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include <opencv2/calib3d.hpp>
#include <opencv2/imgproc.hpp>

#include "platform/ar/vision/CameraModel.h"
#include "platform/ar/vision/Hamming.h"

namespace kelvo {

MarkerModel MarkerModel::From(const TargetFeatures& features) {
    MarkerModel m;
    m.width = features.imageWidth;
    m.height = features.imageHeight;
    m.descriptors.create(static_cast<int>(features.Count()), featureDescriptorBytes, CV_8U);
    const bool oriented = features.Oriented();
    int row = 0;
    for (const auto& level : features.levels)
        for (std::size_t i = 0; i < level.Count(); ++i, ++row) {
            m.points.emplace_back(level.xy[2 * i], level.xy[2 * i + 1]);
            if (oriented) m.angles.push_back(level.angles[i]);
            std::memcpy(m.descriptors.ptr(row), level.descriptors.data() + i * featureDescriptorBytes,
                        featureDescriptorBytes);
        }
    if (!features.reference.empty() && features.referenceWidth > 0) {
        m.reference.push_back(cv::Mat(features.referenceHeight, features.referenceWidth, CV_8U,
                                      const_cast<std::uint8_t*>(features.reference.data()))
                                  .clone());
        constexpr int smallest = 40;
        while (m.reference.back().cols / 2 >= smallest && m.reference.back().rows / 2 >= smallest) {
            cv::Mat half;
            cv::pyrDown(m.reference.back(), half);
            m.reference.push_back(half);
        }
        m.referenceScale = static_cast<double>(features.referenceWidth) / features.imageWidth;
    }
    return m;
}

Correspondences MatchDescriptors(const FrameFeatures& frame, const MarkerModel& marker, const DetectionSettings& settings) {
    Correspondences m;
    if (frame.descriptors.empty() || marker.descriptors.empty()) return m;
    // The same spot of the photograph is described once per level, so the runner-up for the
    // ratio test is the best match that lies elsewhere in the photograph.
    const float apart = 0.02f * static_cast<float>(std::max(marker.width, marker.height));
    const bool turned = !marker.angles.empty() && frame.angles.size() == frame.points.size();
    Neighbour nearest[3];
    for (int q = 0; q < frame.descriptors.rows; ++q) {
        NearestThree(frame.descriptors.ptr(q), marker.descriptors.ptr(), static_cast<std::size_t>(marker.descriptors.rows),
                     nearest);
        if (nearest[0].index < 0) continue;
        const cv::Point2f& at = marker.points[static_cast<std::size_t>(nearest[0].index)];
        float second = 256;
        for (int k = 1; k < 3 && nearest[k].index >= 0; ++k) {
            const cv::Point2f d = marker.points[static_cast<std::size_t>(nearest[k].index)] - at;
            if (d.x * d.x + d.y * d.y > apart * apart) {
                second = static_cast<float>(nearest[k].distance);
                break;
            }
        }
        const float best = static_cast<float>(nearest[0].distance);
        if (best >= settings.ratio * second || best > 64) continue;
        m.markerPoints.push_back(at);
        m.framePoints.push_back(frame.points[static_cast<std::size_t>(q)]);
        m.distances.push_back(nearest[0].distance);
        if (turned)
            m.turns.push_back(TurnOf(frame.angles[static_cast<std::size_t>(q)], marker.angles[static_cast<std::size_t>(nearest[0].index)]));
    }
    return m;
}

namespace {

// The given rows of the pairs, in that order, every field taken along.
Correspondences Rows(const Correspondences& pairs, const std::vector<std::size_t>& rows) {
    Correspondences out;
    out.markerPoints.reserve(rows.size());
    out.framePoints.reserve(rows.size());
    out.distances.reserve(rows.size());
    for (std::size_t i : rows) {
        out.markerPoints.push_back(pairs.markerPoints[i]);
        out.framePoints.push_back(pairs.framePoints[i]);
        out.distances.push_back(pairs.distances[i]);
        if (!pairs.turns.empty()) out.turns.push_back(pairs.turns[i]);
    }
    return out;
}

// The pairs the mask marks, in their order.
void KeepMarked(Correspondences& pairs, const std::vector<std::uint8_t>& mask) {
    std::vector<std::size_t> rows;
    for (std::size_t i = 0; i < mask.size(); ++i)
        if (mask[i]) rows.push_back(i);
    pairs = Rows(pairs, rows);
}

// The pairs the homography takes to within `reprojection` pixels of their frame points (its
// scale, and so its sign, is any).
std::vector<std::uint8_t> Explained(const Correspondences& pairs, const cv::Matx33d& h, double reprojection) {
    std::vector<std::uint8_t> mask(pairs.markerPoints.size(), 0);
    for (std::size_t i = 0; i < mask.size(); ++i) {
        const cv::Vec3d p = h * cv::Vec3d(pairs.markerPoints[i].x, pairs.markerPoints[i].y, 1);
        if (std::abs(p[2]) <= 1e-12) continue;
        const double dx = p[0] / p[2] - pairs.framePoints[i].x, dy = p[1] / p[2] - pairs.framePoints[i].y;
        mask[i] = dx * dx + dy * dy <= reprojection * reprojection;
    }
    return mask;
}

std::size_t Marked(const std::vector<std::uint8_t>& mask) { return static_cast<std::size_t>(std::count(mask.begin(), mask.end(), 1)); }

// The pairs where the right ones gather, in their order, for the first search, whose model is
// then counted over all the pairs: far fewer draws find the right ones there than among all.
// With the keypoints' orientations known, those whose turn falls in the most crowded window of
// turns: right pairs share the view's turn, as far as perspective bends it, where chance pairs
// take any. Without, the closest third by descriptor distance (at least three times `enough`).
// OpenCV 4.6's own progressive sampler, made for the latter, reads past the end of one of its
// arrays.
Correspondences LikelyRight(const Correspondences& pairs, std::size_t enough) {
    std::vector<std::size_t> rows;
    if (pairs.turns.empty()) {
        const std::size_t n = pairs.markerPoints.size(), closest = std::min(n, std::max(3 * enough, n / 3));
        rows.resize(closest);
        std::iota(rows.begin(), rows.end(), 0);
    } else {
        const TurnWindow window = CrowdedTurnWindow(pairs.turns);
        for (std::size_t i = 0; i < pairs.turns.size(); ++i)
            if (window.Holds(pairs.turns[i])) rows.push_back(i);
    }
    return Rows(pairs, rows);
}

}  // namespace

TurnWindow CrowdedTurnWindow(const TurnHistogram& histogram) {
    TurnWindow best;
    for (int start = 0; start < TurnWindow::bins; ++start) {
        int n = 0;
        for (int k = 0; k < TurnWindow::width; ++k) n += histogram[static_cast<std::size_t>((start + k) % TurnWindow::bins)];
        if (n > best.count) best = {start, n};
    }
    return best;
}

TurnWindow CrowdedTurnWindow(const std::vector<std::uint8_t>& turns) {
    TurnHistogram histogram{};
    for (std::uint8_t t : turns) ++histogram[static_cast<std::size_t>(TurnWindow::Bin(t))];
    return CrowdedTurnWindow(histogram);
}

std::optional<cv::Matx33d> FitHomography(Correspondences& pairs, double reprojection, int iterations, int enough) {
    std::vector<std::size_t> order(pairs.distances.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return pairs.distances[a] < pairs.distances[b]; });
    pairs = Rows(pairs, order);
    if (pairs.markerPoints.size() < 4) return std::nullopt;
    const Correspondences likely = LikelyRight(pairs, static_cast<std::size_t>(enough));
    cv::Mat h;
    if (likely.markerPoints.size() >= 4)
        h = cv::findHomography(likely.markerPoints, likely.framePoints, cv::USAC_DEFAULT, reprojection, cv::noArray(),
                               iterations, 0.995);
    std::vector<std::uint8_t> mask = h.empty() ? std::vector<std::uint8_t>{} : Explained(pairs, cv::Matx33d(h), reprojection);
    // Without the turns, chance pairs can crowd the closest ones, which then keep too few, and
    // MAGSAC++ over all pairs can find the right ones. It is tried when that search found no
    // model, or one that keeps at least half of what is needed: one keeping fewer, as on frames
    // without the marker, is nearly never a right fit gone astray, and the retry would cost time.
    // With the turns known, the window holds the right pairs, and the retry found one view in
    // 700 more at about 2 ms per marker on frames without one.
    const std::size_t kept = Marked(mask), needed = static_cast<std::size_t>(enough);
    if (pairs.turns.empty() && kept < needed && (h.empty() || 2 * kept >= needed) && pairs.markerPoints.size() >= needed) {
        std::vector<std::uint8_t> wideMask;
        cv::Mat wide = cv::findHomography(pairs.markerPoints, pairs.framePoints, cv::USAC_MAGSAC, reprojection, wideMask,
                                          iterations, 0.995);
        if (!wide.empty() && Marked(wideMask) > Marked(mask)) {
            h = wide;
            mask = std::move(wideMask);
        }
    }
    if (h.empty()) return std::nullopt;
    KeepMarked(pairs, mask);
    return cv::Matx33d(h);
}

std::optional<MarkerMatch> MatchMarker(const FrameFeatures& frame, const MarkerModel& marker, cv::Size frameSize,
                                       const DetectionSettings& settings, DetectionFailure* failure) {
    return FitMarker(MatchDescriptors(frame, marker, settings), marker, frameSize, settings, failure);
}

std::optional<MarkerMatch> FitMarker(Correspondences pairs, const MarkerModel& marker, cv::Size frameSize,
                                     const DetectionSettings& settings, DetectionFailure* failure) {
    auto fail = [&](DetectionFailure why) -> std::optional<MarkerMatch> {
        if (failure) *failure = why;
        return std::nullopt;
    };
    if (failure) *failure = DetectionFailure::none;
    const std::size_t matched = pairs.markerPoints.size();
    if (static_cast<int>(matched) < settings.minInliers) return fail(DetectionFailure::fewMatches);
    const Correspondences all = pairs;
    auto homography = FitHomography(pairs, settings.reprojection, 2000, settings.minInliers);
    if (!homography) return fail(DetectionFailure::noHomography);
    auto enough = [&](std::size_t kept) {
        return static_cast<int>(kept) >= settings.minInliers && static_cast<double>(kept) >= settings.inlierShare * static_cast<double>(matched);
    };
    if (!enough(pairs.markerPoints.size())) return fail(DetectionFailure::fewInliers);
    if (!PlausibleView(ProjectCorners(*homography, marker.width, marker.height), frameSize)) {
        // Where few of many pairs are right (a strong change of light), another model can keep as
        // many: one search over all the pairs alike before giving up.
        std::vector<std::uint8_t> mask;
        cv::Mat wide = cv::findHomography(all.markerPoints, all.framePoints, cv::USAC_MAGSAC, settings.reprojection, mask, 2000, 0.995);
        if (wide.empty() || !PlausibleView(ProjectCorners(cv::Matx33d(wide), marker.width, marker.height), frameSize))
            return fail(DetectionFailure::implausible);
        pairs = all;
        KeepMarked(pairs, mask);
        if (!enough(pairs.markerPoints.size())) return fail(DetectionFailure::implausible);
        homography = cv::Matx33d(wide);
    }
    return MarkerMatch{*homography, std::move(pairs.markerPoints), std::move(pairs.framePoints)};
}

}  // namespace kelvo
