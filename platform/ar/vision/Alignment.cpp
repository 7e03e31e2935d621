#include "platform/ar/vision/Alignment.h"

#include <opencv2/calib3d.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/video/tracking.hpp>

#include "platform/ar/vision/CameraModel.h"

namespace kelvo {
namespace {

constexpr int minAgreeing = 12;
constexpr double alignedReprojection = 1.0;

cv::Point2f Apply(const cv::Matx33d& h, cv::Point2f p) {
    cv::Vec3d q = h * cv::Vec3d(p.x, p.y, 1);
    return {static_cast<float>(q[0] / q[2]), static_cast<float>(q[1] / q[2])};
}

}  // namespace

std::optional<Alignment> AlignMarker(const cv::Mat& frame, const MarkerModel& model, const cv::Matx33d& homography,
                                     const std::vector<cv::Point2f>& markerPoints) {
    if (model.reference.empty() || markerPoints.size() < static_cast<std::size_t>(minAgreeing)) return std::nullopt;
    auto corners = ProjectCorners(homography, model.width, model.height);
    cv::Rect area = cv::boundingRect(std::vector<cv::Point2f>(corners.begin(), corners.end())) & cv::Rect({}, frame.size());
    if (area.width < 16 || area.height < 16) return std::nullopt;
    // The reference level closest to the marker's size on screen, not smaller.
    double longestEdge = 0;
    for (std::size_t i = 0; i < 4; ++i) longestEdge = std::max(longestEdge, cv::norm(corners[i] - corners[(i + 1) % 4]));
    std::size_t level = 0;
    while (level + 1 < model.reference.size() && model.reference[level + 1].cols >= longestEdge) ++level;
    const cv::Mat& reference = model.reference[level];
    // Reference pixels to photograph pixels: the largest level was reduced keeping pixel
    // centres, the halvings keep pixel corners.
    const double s0 = model.referenceScale, step = static_cast<double>(1 << level);
    cv::Matx33d fromReference(step / s0, 0, 0.5 / s0 - 0.5, 0, step / s0, 0.5 / s0 - 0.5, 0, 0, 1);
    cv::Matx33d toArea(1, 0, -area.x, 0, 1, -area.y, 0, 0, 1);
    cv::Mat warped;
    cv::warpPerspective(reference, warped, cv::Mat(toArea * homography * fromReference), area.size(), cv::INTER_LINEAR,
                        cv::BORDER_CONSTANT);
    // Where the photograph lies in the area: its outline filled, rather than a second warp of a
    // plain picture.
    cv::Mat mask(area.size(), CV_8U, cv::Scalar(0));
    std::vector<cv::Point> outline;
    for (const auto& c : corners) outline.emplace_back(cvRound(c.x) - area.x, cvRound(c.y) - area.y);
    cv::fillConvexPoly(mask, outline, cv::Scalar(255));
    // Without its edge, where the warp blends the photograph with the black around it.
    cv::erode(mask, mask, cv::Mat());
    cv::Mat seen = frame(area);
    // Flow assumes equal brightness: match the reference's to the frame's over the marker.
    cv::Scalar wm, ws, fm, fs;
    cv::meanStdDev(warped, wm, ws, mask);
    cv::meanStdDev(seen, fm, fs, mask);
    if (ws[0] < 1 || fs[0] < 1) return std::nullopt;
    warped.convertTo(warped, CV_8U, fs[0] / ws[0], fm[0] - wm[0] * fs[0] / ws[0]);

    std::vector<cv::Point2f> from;
    from.reserve(markerPoints.size());
    for (const auto& p : markerPoints) from.push_back(Apply(toArea * homography, p));
    std::vector<cv::Point2f> to;
    std::vector<std::uint8_t> status;
    std::vector<float> error;
    cv::calcOpticalFlowPyrLK(warped, seen, from, to, status, error, {15, 15}, 2,
                             {cv::TermCriteria::COUNT | cv::TermCriteria::EPS, 20, 0.01});
    Alignment out;
    for (std::size_t i = 0; i < status.size(); ++i) {
        cv::Point2f d = to[i] - from[i];
        if (!status[i] || d.x * d.x + d.y * d.y > 9) continue;
        out.markerPoints.push_back(markerPoints[i]);
        out.framePoints.push_back(to[i] + cv::Point2f(static_cast<float>(area.x), static_cast<float>(area.y)));
    }
    if (out.markerPoints.size() < static_cast<std::size_t>(minAgreeing)) return std::nullopt;
    std::vector<std::uint8_t> inliers;
    cv::Mat h = cv::findHomography(out.markerPoints, out.framePoints, cv::RANSAC, alignedReprojection, inliers);
    if (h.empty()) return std::nullopt;
    std::size_t kept = 0;
    for (std::size_t i = 0; i < inliers.size(); ++i)
        if (inliers[i]) {
            out.markerPoints[kept] = out.markerPoints[i];
            out.framePoints[kept] = out.framePoints[i];
            ++kept;
        }
    if (kept < static_cast<std::size_t>(minAgreeing)) return std::nullopt;
    out.markerPoints.resize(kept);
    out.framePoints.resize(kept);
    out.homography = cv::Matx33d(h);
    return out;
}

}  // namespace kelvo
