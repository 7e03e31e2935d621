#include "platform/ar/vision/VisionTracking.h"

#include <algorithm>
#include <cmath>

#include <opencv2/calib3d.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/video/tracking.hpp>

#include "platform/ar/vision/Alignment.h"
#include "platform/ar/vision/EnlargedSearch.h"

namespace kelvo {
namespace {

// Used both to build the pyramids and to run the flow. The two must agree, because OpenCV pads the
// pyramid levels for the window they were built with.
const cv::Size flowWindow{21, 21};
constexpr int flowLevels = 3;
constexpr int minFollowPoints = 10;

}  // namespace

struct VisionTracking::Marker {
    int runtimeId = 0;
    MarkerModel model;
    bool tracking = false;
    bool weak = false;
    std::vector<cv::Point2f> markerPoints;
    std::vector<cv::Point2f> framePoints;
    std::size_t startCount = 0;
    int framesSinceAlignment = 0;
    cv::Matx33d homography;
    std::array<cv::Point2f, 4> smoothed{};
    bool fresh = true;  // no smoothing history yet
    int enlargedLooks = 0;  // enlarged looks that missed it since it was last found
};

std::vector<cv::Point> VisionTracking::Outline(const Marker& m) {
    std::vector<cv::Point> outline;
    for (const auto& c : ProjectCorners(m.homography, m.model.width, m.model.height))
        outline.emplace_back(cvRound(c.x), cvRound(c.y));
    return outline;
}

VisionTracking::VisionTracking(VisionSettings options) : settings(std::move(options)) {}

VisionTracking::~VisionTracking() = default;

bool VisionTracking::Load(const TargetPtr& target, std::string& problem) {
    auto marker = std::make_unique<Marker>();
    marker->runtimeId = target->RuntimeId();
    if (target->Features()) {
        marker->model = MarkerModel::From(*target->Features());
    } else if (!target->Images().empty() && target->Images()[0] && !target->Images()[0]->Empty()) {
        marker->model = MarkerModel::From(ExtractTargetFeatures(GreyOf(*target->Images()[0])));
    } else {
        problem = "the target has neither features nor an image";
        return false;
    }
    if (marker->model.points.size() < static_cast<std::size_t>(settings.detection.minInliers)) {
        problem = "the marker picture has too few features to be tracked";
        return false;
    }
    // The features are extracted before the lock is taken, so a running tracker is not held up by
    // them. Erasing first makes a second load of the same id replace the marker instead of
    // doubling it.
    std::lock_guard lock(mutex);
    std::erase_if(markers, [&](const auto& m) { return m->runtimeId == marker->runtimeId; });
    markers.push_back(std::move(marker));
    return true;
}

void VisionTracking::Unload(int runtimeId) {
    std::lock_guard lock(mutex);
    std::erase_if(markers, [&](const auto& m) { return m->runtimeId == runtimeId; });
    // Without this, CurrentPoses would go on reporting the marker until the next frame.
    std::erase_if(poses, [&](const TrackedPose& p) { return p.runtimeId == runtimeId; });
}

std::vector<TrackedPose> VisionTracking::CurrentPoses() {
    std::lock_guard lock(mutex);
    return poses;
}

void VisionTracking::OnFrame(const CameraFrame& frame) {
    if (FrameProblem(frame)) return;
    GreyImage grey = ToGrey(frame);
    Process(MatOf(grey));
}

std::vector<TrackedPose> VisionTracking::Process(const cv::Mat& input) {
    cv::Mat grey = input;
    double factor = 1;
    if (input.cols > settings.processingWidth) {
        // A frame 1280 wide reduced to 640 gives 0.5. Given intrinsics are scaled by the same
        // factor, since the corners are measured in reduced pixels. Narrower frames are not
        // enlarged.
        factor = static_cast<double>(settings.processingWidth) / input.cols;
        cv::resize(input, grey, {}, factor, factor, cv::INTER_AREA);
    }
    const CameraIntrinsics camera = settings.intrinsics
                                        ? settings.intrinsics->Scaled(factor)
                                        : CameraIntrinsics::FromVerticalFieldOfView(grey.cols, grey.rows,
                                                                                    settings.verticalFieldOfView);
    std::lock_guard lock(mutex);
    // RANSAC draws from the thread's generator: a fixed start makes the same frame give the same poses.
    cv::theRNG().state = 0x4B454C564F;
    std::vector<cv::Mat> pyramid;
    // Built even when nothing is tracked, as a marker adopted in this frame needs it for the flow
    // in the next.
    cv::buildOpticalFlowPyramid(grey, pyramid, flowWindow, flowLevels);
    bool anyTracked = false, searchNeeded = false, anyWeak = false;
    // One alignment per frame at most, the longest due first, so several markers do not all
    // cost it in the same frame.
    Marker* due = nullptr;
    for (auto& m : markers) {
        if (m->tracking) Follow(*m, pyramid, grey.size());
        // A marker passed over keeps counting, so its turn comes in a later frame; on a tie the
        // earlier one in the list goes first.
        if (m->tracking && ++m->framesSinceAlignment >= settings.alignInterval &&
            (!due || m->framesSinceAlignment > due->framesSinceAlignment))
            due = m.get();
    }
    if (due) Align(*due, grey, 1);
    for (auto& m : markers) {
        anyTracked = anyTracked || m->tracking;
        anyWeak = anyWeak || (m->tracking && m->weak);
        searchNeeded = searchNeeded || !m->tracking || m->weak;
    }
    ++framesSinceSearch;
    // A weak track is searched for sooner than a missing marker, but not every frame: with
    // several small markers one of them is nearly always weak.
    const int interval = anyWeak ? std::max(1, settings.searchInterval / 3) : settings.searchInterval;
    // With nothing tracked, each frame searches for the missing markers. Otherwise the interval
    // holds: with the default of 10, every tenth frame, or every third (10 / 3) while a track is
    // weak.
    lastSearched = searchNeeded && (!anyTracked || framesSinceSearch >= interval);
    if (lastSearched) {
        Search(grey);
        framesSinceSearch = 0;
    }
    // Must come after Follow, which reads the old pyramid. The markers' framePoints now lie in
    // this frame, so the two stay in step.
    previous = std::move(pyramid);
    poses.clear();
    for (auto& m : markers) {
        if (!m->tracking) continue;
        // A marker whose corners give no pose is dropped, which makes it a candidate for the next
        // search.
        if (auto pose = SmoothedPose(*m, camera)) poses.push_back({m->runtimeId, *pose});
        else m->tracking = false;
    }
    return poses;
}

void VisionTracking::Follow(Marker& m, const std::vector<cv::Mat>& pyramid, cv::Size size) {
    std::vector<cv::Point2f> moved;
    std::vector<std::uint8_t> status;
    std::vector<float> error;
    cv::calcOpticalFlowPyrLK(previous, pyramid, m.framePoints, moved, status, error, flowWindow, flowLevels,
                             {cv::TermCriteria::COUNT | cv::TermCriteria::EPS, 20, 0.03});
    std::vector<cv::Point2f> markerKept, frameKept;
    for (std::size_t i = 0; i < status.size(); ++i)
        if (status[i] && moved[i].x >= 0 && moved[i].y >= 0 && moved[i].x < static_cast<float>(size.width) &&
            moved[i].y < static_cast<float>(size.height)) {
            markerKept.push_back(m.markerPoints[i]);
            frameKept.push_back(moved[i]);
        }
    // Counts as lost until every check below has passed, so each early return hands the marker
    // over to Search.
    m.tracking = false;
    if (static_cast<int>(frameKept.size()) < minFollowPoints) return;
    std::vector<std::uint8_t> mask;
    // Fitted from the photograph to the new positions, not chained onto the last homography, so
    // fitting errors do not multiply from frame to frame.
    cv::Mat h = cv::findHomography(markerKept, frameKept, cv::RANSAC, settings.detection.reprojection, mask);
    if (h.empty()) return;
    m.markerPoints.clear();
    m.framePoints.clear();
    for (std::size_t i = 0; i < mask.size(); ++i)
        if (mask[i]) {
            m.markerPoints.push_back(markerKept[i]);
            m.framePoints.push_back(frameKept[i]);
        }
    if (static_cast<int>(m.framePoints.size()) < minFollowPoints) return;
    m.homography = cv::Matx33d(h);
    if (!PlausibleView(ProjectCorners(m.homography, m.model.width, m.model.height), size)) return;
    m.tracking = true;
    // After a start with 100 points, 49 are weak and 50 are not, unless the count is also below
    // minInliers.
    m.weak = m.framePoints.size() * 2 < m.startCount ||
             static_cast<int>(m.framePoints.size()) < settings.detection.minInliers;
}

void VisionTracking::Search(const cv::Mat& grey) {
    // Markers tracked well are left out of the search, so the features go to the rest of the frame.
    cv::Mat free;
    for (const auto& m : markers) {
        if (!m->tracking || m->weak) continue;
        if (free.empty()) free = cv::Mat(grey.size(), CV_8U, cv::Scalar(255));
        cv::fillConvexPoly(free, Outline(*m), cv::Scalar(0));
    }
    FrameFeatures features = ExtractFrameFeatures(grey, settings.frameFeatures, free);
    // Of the markers not found, the one whose pairs gather most densely gets a second, enlarged
    // look; one not found again gets its next heaviest square next time.
    Marker* closer = nullptr;
    PairCluster cluster;
    for (auto& m : markers) {
        if (m->tracking && !m->weak) continue;
        Correspondences pairs = MatchDescriptors(features, m->model, settings.detection);
        auto windows = m->tracking ? std::vector<PairCluster>{}
                                   : DensestWindows(pairs, grey.size(), settings.enlarged.side, settings.enlarged.squaresInTurn);
        std::erase_if(windows, [&](const PairCluster& w) { return w.excess < settings.enlarged.minExcess; });
        if (auto match = FitMarker(std::move(pairs), m->model, grey.size(), settings.detection)) {
            Adopt(*m, grey, *match);
        } else if (!windows.empty()) {
            const PairCluster& turn = windows[static_cast<std::size_t>(m->enlargedLooks) % windows.size()];
            if (!closer || turn.excess > cluster.excess) {
                closer = m.get();
                cluster = turn;
            }
        }
    }
    if (!closer) return;
    if (auto match = SearchEnlarged(grey, cluster.window, closer->model, settings.enlarged, settings.detection))
        Adopt(*closer, grey, *match);
    else
        ++closer->enlargedLooks;
}

void VisionTracking::TopUp(Marker& m, const cv::Mat& grey) {
    const int wanted = settings.maxTrackPoints - static_cast<int>(m.framePoints.size());
    // Small gaps are not worth filling: with a maximum of 120, a marker holding 91 points wants 29
    // and is left alone, while one holding 90 wants 30 and is topped up.
    if (wanted < settings.maxTrackPoints / 4) return;
    // Corners of the frame inside the marker, taken to the photograph by the homography, so that a
    // small marker found with few matches is still followed by enough points; the alignment
    // that follows keeps only those the photograph confirms.
    std::vector<cv::Point> outline = Outline(m);
    // The outline may reach past the frame, and cropping there would throw, so the area is cut to
    // the image.
    const cv::Rect area = cv::boundingRect(outline) & cv::Rect({}, grey.size());
    if (area.width < 8 || area.height < 8) return;
    // Corners are looked for in the cropped image, so the outline moves into its coordinates here
    // and the found points are moved back below.
    for (auto& p : outline) p -= area.tl();
    cv::Mat mask(area.size(), CV_8U, cv::Scalar(0));
    cv::fillConvexPoly(mask, outline, cv::Scalar(255));
    std::vector<cv::Point2f> found;
    cv::goodFeaturesToTrack(grey(area), found, wanted, 0.01, 5, mask, 3);
    if (found.empty()) return;
    for (auto& p : found) p += cv::Point2f(area.tl());
    std::vector<cv::Point2f> onMarker;
    cv::perspectiveTransform(found, onMarker, cv::Mat(m.homography.inv()));
    for (std::size_t i = 0; i < found.size(); ++i) {
        m.framePoints.push_back(found[i]);
        m.markerPoints.push_back(onMarker[i]);
    }
}

void VisionTracking::Align(Marker& m, const cv::Mat& grey, int rounds) {
    m.framesSinceAlignment = 0;
    const std::size_t confirmed = m.markerPoints.size();
    TopUp(m, grey);
    constexpr float settled = 0.25f;
    for (int round = 0; round < rounds; ++round) {
        auto aligned = AlignMarker(grey, m.model, m.homography, m.markerPoints);
        if (!aligned) {
            // Corners added by the top-up stay only once the photograph has confirmed them.
            if (round == 0) {
                m.markerPoints.resize(confirmed);
                m.framePoints.resize(confirmed);
            }
            return;
        }
        auto before = ProjectCorners(m.homography, m.model.width, m.model.height);
        auto after = ProjectCorners(aligned->homography, m.model.width, m.model.height);
        m.homography = aligned->homography;
        m.markerPoints = std::move(aligned->markerPoints);
        m.framePoints = std::move(aligned->framePoints);
        float moved = 0;
        for (std::size_t i = 0; i < 4; ++i) moved = std::max(moved, static_cast<float>(cv::norm(after[i] - before[i])));
        if (moved < settled) return;
    }
}

void VisionTracking::Adopt(Marker& m, const cv::Mat& grey, const MarkerMatch& match) {
    const std::size_t n = match.framePoints.size();
    const std::size_t keep = std::min<std::size_t>(n, static_cast<std::size_t>(settings.maxTrackPoints));
    m.markerPoints.clear();
    m.framePoints.clear();
    // An even spread over the inliers: they come in the detector's order, strongest first per level.
    for (std::size_t k = 0; k < keep; ++k) {
        std::size_t i = k * n / keep;
        m.markerPoints.push_back(match.markerPoints[i]);
        m.framePoints.push_back(match.framePoints[i]);
    }
    m.homography = match.homography;
    m.enlargedLooks = 0;
    // A fresh detection may be a few pixels off: align again while the corners still move.
    Align(m, grey, 3);
    m.startCount = m.framePoints.size();
    m.fresh = !m.tracking;
    m.tracking = true;
    m.weak = false;
}

std::optional<Mat4> VisionTracking::SmoothedPose(Marker& m, const CameraIntrinsics& camera) {
    auto corners = ProjectCorners(m.homography, m.model.width, m.model.height);
    if (m.fresh) {
        m.smoothed = corners;
        m.fresh = false;
    } else {
        // Still markers get a low-pass filter; moving ones follow at once, so there is no lag.
        float motion = 0;
        for (std::size_t i = 0; i < 4; ++i) {
            cv::Point2f d = corners[i] - m.smoothed[i];
            motion = std::max(motion, std::sqrt(d.x * d.x + d.y * d.y));
        }
        // A largest corner movement of 0.5 pixels gives 0.25, raised to 0.35; 1 pixel gives 0.5;
        // from 2 pixels on the corners are taken over whole. The floor keeps a still marker
        // closing in on its measured place.
        float follow = std::clamp(motion / 2.0f, 0.35f, 1.0f);
        for (std::size_t i = 0; i < 4; ++i) m.smoothed[i] += (corners[i] - m.smoothed[i]) * follow;
    }
    return PoseFromCorners(m.smoothed, m.model.width, m.model.height, camera);
}

}  // namespace kelvo
