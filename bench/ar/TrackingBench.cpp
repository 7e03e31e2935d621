// Speed and quality of the vision kit's tracking on one core, in 640 x 480 frames made from
// opencv-doc's photographs with known poses.
//   ar_tracking_bench
// Prints: time per tracking frame (one and four targets), per detection frame, pose error and
// recall over a grid of views (tilts to 60 degrees, scales 0.25 to 1.5, blur, noise, light),
// why the missed views were missed, how many more are found within a few frames of a still
// camera, and false targets on frames without a marker.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <numeric>

#include <opencv2/core/utility.hpp>
#include <opencv2/imgproc.hpp>

#include "platform/ar/vision/ViewMaker.h"
#include "platform/ar/vision/VisionTracking.h"
#include "tests/ar/Photographs.h"

using namespace kelvo;
using Clock = std::chrono::steady_clock;

namespace {

const cv::Size frameSize{640, 480};
const CameraIntrinsics camera = CameraIntrinsics::FromVerticalFieldOfView(640, 480, 60);
// Scale 1 is a marker 320 pixels wide when it faces the camera: half the frame.
constexpr double unitWidth = 320;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// Takes its vector by value, so sorting leaves the caller's order alone. With an even count it
// gives the upper of the two middle values: {1, 2, 3, 4} gives 3. An empty vector gives 0, as when
// no frame of a path was a search frame.
double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// With its features made once, so that loading it costs nothing in the loops below.
TargetPtr TargetOf(const std::string& name) {
    auto photo = std::make_shared<const Picture>(photographs::Load(name));
    auto features = std::make_shared<const TargetFeatures>(ExtractTargetFeatures(GreyOf(*photo)));
    return std::make_shared<Target>(TargetInfo{"", "", name, 1}, std::vector<std::shared_ptr<const Picture>>{photo}, features);
}

// Finds the target by its runtime ID. The pointer points into `poses`, so it may be followed only
// while that vector lives; nullptr means the target is not among the poses.
const TrackedPose* PoseOf(const std::vector<TrackedPose>& poses, const TargetPtr& t) {
    for (const auto& p : poses)
        if (p.runtimeId == t->RuntimeId()) return &p;
    return nullptr;
}

// Why the detector missed a view, told from the view's true homography: how many frame
// features lie on the marker, how many descriptor matches are right, and where matching stopped.
std::string MissReason(const View& view, const MarkerModel& model) {
    // Default settings, used for the features, the matching and the homography alike, so the
    // counts below and the failure reason speak of the same attempt.
    const VisionSettings settings;
    FrameFeatures features = ExtractFrameFeatures(view.grey, settings.frameFeatures);
    auto corners = ProjectCorners(view.homography, model.width, model.height);
    const std::vector<cv::Point2f> quad(corners.begin(), corners.end());
    int onMarker = 0;
    // The test gives a positive value inside the quad, 0 on its edge and a negative value outside,
    // so features on the edge count as on the marker.
    for (const auto& p : features.points) onMarker += cv::pointPolygonTest(quad, p, false) >= 0;
    Correspondences pairs = MatchDescriptors(features, model, settings.detection);
    int right = 0;
    for (std::size_t i = 0; i < pairs.markerPoints.size(); ++i) {
        // The homography gives homogeneous coordinates, so x and y are divided by the third before
        // comparing. A match is right when its marker point lands less than 3 pixels from the
        // frame point it was paired with.
        cv::Vec3d q = view.homography * cv::Vec3d(pairs.markerPoints[i].x, pairs.markerPoints[i].y, 1);
        right += cv::norm(cv::Point2f(static_cast<float>(q[0] / q[2]), static_cast<float>(q[1] / q[2])) -
                          pairs.framePoints[i]) < 3;
    }
    DetectionFailure failure;
    // Run only for `failure`; the match itself is not used.
    MatchMarker(features, model, view.grey.size(), settings.detection, &failure);
    // Too few right matches explains a miss before any later stage can, so it is decided first. If
    // minInliers were 10, then with 9 right matches 29 features on the marker would blame the
    // features, and 30 would blame the matching.
    if (right < settings.detection.minInliers)
        return onMarker < 3 * settings.detection.minInliers ? "few frame features on the marker" : "few right matches";
    // Reached only with enough right matches. `none` means that matching from scratch succeeds on
    // this view, so the target must have been dropped after it.
    switch (failure) {
        case DetectionFailure::none: return "matched, then lost (alignment or pose)";
        case DetectionFailure::fewMatches: return "few matches";
        case DetectionFailure::noHomography: return "no homography";
        case DetectionFailure::fewInliers: return "too few inliers (share or count)";
        case DetectionFailure::implausible: return "implausible homography";
    }
    // Not reached for the enumerators above, which all return; it gives the function a value for
    // anything else.
    return "";
}

// The camera path at frame i. The sines run at different rates, so tilt, roll, size and place
// drift against one another rather than in step. Tilts stay within 25 and 30 degrees, roll within
// 10, and the width between 250 and 350 pixels. Frame 0 has no tilt or roll, width 300 and offsetY
// 30.
ViewSpec PathPose(int i, double offsetX) {
    double t = i / 40.0;
    return {.tiltX = 25 * std::sin(t), .tiltY = 30 * std::sin(0.7 * t), .roll = 10 * std::sin(0.4 * t),
            .width = 300 + 50 * std::sin(0.5 * t), .offsetX = offsetX + 40 * std::sin(0.9 * t),
            .offsetY = 30 * std::cos(0.6 * t), .noise = 2};
}

// Times tracking frames of a camera path over `markers` placed side by side.
void TrackingTimes(const std::vector<std::string>& names, int frames) {
    cv::Mat background = photographs::Grey("building.jpg");
    VisionTracking tracking;
    std::vector<TargetPtr> targets;
    std::vector<cv::Mat> greys;
    std::string problem;
    for (const auto& n : names) {
        targets.push_back(TargetOf(n));
        greys.push_back(GreyOf(*targets.back()->Images()[0]));
        tracking.Load(targets.back(), problem);
    }
    std::vector<double> trackingMs, searchMs;
    int lost = 0;
    for (int i = 0; i < frames; ++i) {
        View view;
        // Every frame starts again from the plain background, or the markers drawn for the frame
        // before would still be in it.
        cv::Mat frame = background.clone();
        cv::resize(frame, frame, frameSize);
        for (std::size_t k = 0; k < names.size(); ++k) {
            ViewSpec spec = PathPose(i, 0);
            // Several markers get an offset each, 160 to either side and 120 up or down: k = 0 to
            // 3 gives (-160, -120), (160, -120), (-160, 120) and (160, 120), with a shared sway of
            // 10. At 200 pixels wide they fit side by side in quarters of 320 x 240; halved tilts
            // and no roll keep them apart.
            if (names.size() > 1) {
                spec.width = 200;
                spec.offsetX = (k % 2 ? 1 : -1) * 160 + 10 * std::sin(i / 30.0);
                spec.offsetY = (k / 2 ? 1 : -1) * 120;
                spec.tiltX *= 0.5;
                spec.tiltY *= 0.5;
                spec.roll = 0;
            }
            // The view just made becomes the background of the next marker, so after the loop
            // `frame` holds all of them.
            view = MakeView(greys[k], frame, frameSize, camera, spec, static_cast<unsigned>(i + 1));
            frame = view.grey;
        }
        // The clock covers Process alone; drawing the frame is left out.
        auto start = Clock::now();
        auto poses = tracking.Process(frame);
        double ms = Ms(Clock::now() - start);
        (tracking.LastFrameSearched() ? searchMs : trackingMs).push_back(ms);
        // The first frame is not held against the tracker. A later frame counts once, however many
        // of its targets are missing.
        if (i > 0 && poses.size() < names.size()) ++lost;
    }
    std::printf("  %zu target(s), %d frames: tracking frame median %.2f ms, mean %.2f ms (%zu frames); "
                "search frames %zu (median %.2f ms); frames with a target missing after the first: %d\n",
                names.size(), frames, Median(trackingMs),
                trackingMs.empty() ? 0 : std::accumulate(trackingMs.begin(), trackingMs.end(), 0.0) / trackingMs.size(),
                trackingMs.size(), searchMs.size(), Median(searchMs), lost);
}

}  // namespace

// Runs the camera paths first, then the grid of single views, then the frames without a marker.
// The grid's counters are filled in one pass and printed afterwards as several tables over the
// same views.
int main() {
    // Keeps OpenCV to one thread. It has to come before the first timing for the figures to be
    // those of one core.
    cv::setNumThreads(1);
    const std::vector<std::string> photos = {"graf1.png", "box.png", "leuvenA.jpg", "blox.jpg", "HappyFish.jpg"};
    cv::Mat background = photographs::Grey("building.jpg");

    std::printf("tracking (one core, 640 x 480):\n");
    TrackingTimes({"graf1.png"}, 300);
    TrackingTimes({"graf1.png", "box.png", "leuvenA.jpg", "starry_night.jpg"}, 300);

    std::printf("detection and pose over generated views (one core, 640 x 480):\n");
    const double tilts[] = {0, 30, 45, 60};
    const double scales[] = {0.25, 0.5, 1, 1.5};
    struct Effect {
        const char* name;
        double blur, noise, gain, bias;
    };
    // Each effect changes one thing against "clean" (bright changes both gain and bias), so a drop
    // in recall can be put down to it.
    const Effect effects[] = {{"clean", 0, 0, 1, 0}, {"blur", 1.5, 0, 1, 0}, {"noise", 0, 8, 1, 0},
                              {"dim", 0, 0, 0.5, 0}, {"bright", 0, 0, 1.3, 30}};
    int views = 0, found = 0, withinTolerance = 0;
    // The double keys are copied from `tilts` and `scales` unchanged, so looking them up by the
    // same literals matches exactly.
    std::map<double, std::pair<int, int>> byScale, byTilt;  // found, views
    std::map<double, int> withinByScale, onScreenByScale;  // found views within 0.02 of the width in space, on screen
    int onScreen = 0;
    std::map<std::string, std::pair<int, int>> byEffect;
    std::map<std::string, std::map<double, int>> foundByEffectScale;
    std::map<double, std::map<double, int>> foundByTiltScale;
    std::map<std::string, std::map<double, int>> missesByScale;
    std::map<double, int> laterByScale;  // views missed in the first frame, found in a later one
    // Counts the first frame too, so a missed view gets five more tries.
    constexpr int streamFrames = 6;
    std::vector<double> errors, detectMs;
    for (const auto& name : photos) {
        TargetPtr target = TargetOf(name);
        cv::Mat grey = GreyOf(*target->Images()[0]);
        int photoViews = 0, photoFound = 0;
        for (double tilt : tilts)
            for (int axis = 0; axis < 2; ++axis)
                for (double scale : scales)
                    for (const Effect& e : effects) {
                        // With no tilt the two axes give the same view. That leaves 7 tilt and
                        // axis pairs x 4 scales x 5 effects = 140 views a photograph, 700 in all:
                        // 100 at tilt 0 and 200 at each other tilt.
                        if (tilt == 0 && axis == 1) continue;
                        ViewSpec spec{.tiltX = axis == 0 ? tilt : 0, .tiltY = axis == 1 ? tilt : 0, .roll = 15,
                                      .width = unitWidth * scale, .blur = e.blur, .noise = e.noise, .gain = e.gain,
                                      .bias = e.bias};
                        View view = MakeView(grey, background, frameSize, camera, spec, static_cast<unsigned>(views + 1));
                        // A new tracker for each view has no earlier pose to follow, so its first
                        // frame has to detect the marker. Loading stays outside the clock.
                        VisionTracking tracking;
                        std::string problem;
                        tracking.Load(target, problem);
                        auto start = Clock::now();
                        auto poses = tracking.Process(view.grey);
                        detectMs.push_back(Ms(Clock::now() - start));
                        ++views;
                        ++photoViews;
                        ++byScale[scale].second;
                        ++byTilt[tilt].second;
                        ++byEffect[e.name].second;
                        if (const TrackedPose* p = PoseOf(poses, target)) {
                            ++byScale[scale].first;
                            ++byTilt[tilt].first;
                            ++byEffect[e.name].first;
                            ++foundByEffectScale[e.name][scale];
                            ++foundByTiltScale[tilt][scale];
                            ++found;
                            ++photoFound;
                            // Two measures of the same pose: `error` is taken in space, in marker
                            // widths, while ImageError is taken on screen and held against the
                            // marker's width in pixels. For a marker 320 pixels wide the screen
                            // limit is 6.4 pixels, for one of 80 it is 1.6.
                            double error = PoseError(p->pose, view, target->Aspect());
                            errors.push_back(error);
                            withinTolerance += error <= 0.02;
                            withinByScale[scale] += error <= 0.02;
                            const bool close = ImageError(p->pose, view, target->Aspect(), camera) <= 0.02 * spec.width;
                            onScreen += close;
                            onScreenByScale[scale] += close;
                        } else {
                            // Works out the reason only for misses and after the clock has
                            // stopped, so the repeated extraction and matching do not reach
                            // `detectMs`.
                            ++missesByScale[MissReason(view, MarkerModel::From(*target->Features()))][scale];
                            // A still camera: the same frame again, as the next few a camera gives.
                            for (int again = 1; again < streamFrames; ++again)
                                if (PoseOf(tracking.Process(view.grey), target)) {
                                    // Counted once per view because of the break, and only for
                                    // views missed at first, so `found` and these counts never
                                    // overlap and can be added.
                                    ++laterByScale[scale];
                                    break;
                                }
                        }
                    }
        std::printf("  %-18s recall %5.1f %% of %d views\n", name.c_str(), 100.0 * photoFound / photoViews, photoViews);
    }
    // Sorted for the percentile, which is read by index: 200 errors give index 190. The index
    // stays below the size for any vector that is not empty.
    std::sort(errors.begin(), errors.end());
    std::printf("  all: recall %.1f %% (%d of %d); pose error median %.4f, 95th percentile %.4f marker widths; "
                "%.1f %% of the found within 0.02, %.1f %% within 0.02 of the width on screen\n",
                100.0 * found / views, found, views, Median(errors),
                errors.empty() ? 0 : errors[errors.size() * 95 / 100], 100.0 * withinTolerance / std::max(found, 1),
                100.0 * onScreen / std::max(found, 1));
    // A row exists only once a view was counted in it, so fv.second is not 0. The found count can
    // be 0, hence the max with 1 in the divisors.
    for (const auto& [scale, fv] : byScale)
        std::printf("  scale %.2f (%3.0f px wide): recall %5.1f %%; of the found, %5.1f %% within 0.02 in space, %5.1f %% on screen\n",
                    scale, scale * unitWidth, 100.0 * fv.first / fv.second, 100.0 * withinByScale[scale] / std::max(fv.first, 1),
                    100.0 * onScreenByScale[scale] / std::max(fv.first, 1));
    int later = 0;
    for (const auto& [scale, n] : laterByScale) later += n;
    std::printf("  found within %d frames of a still view: %.1f %% (80 / 160 / 320 / 480 px wide: %.1f / %.1f / %.1f / %.1f %%)\n",
                streamFrames, 100.0 * (found + later) / views,
                100.0 * (byScale[0.25].first + laterByScale[0.25]) / std::max(byScale[0.25].second, 1),
                100.0 * (byScale[0.5].first + laterByScale[0.5]) / std::max(byScale[0.5].second, 1),
                100.0 * (byScale[1].first + laterByScale[1]) / std::max(byScale[1].second, 1),
                100.0 * (byScale[1.5].first + laterByScale[1.5]) / std::max(byScale[1.5].second, 1));
    // Each width has an equal share of the views of a tilt or an effect.
    auto byWidth = [&](std::map<double, int>& foundByScale, int viewsOfRow) {
        std::printf(" (80 / 160 / 320 / 480 px wide:");
        // viewsOfRow / widths is the number of views behind one figure. At tilt 0 there are 100
        // views, 25 a width, so 20 found print as 100 * 4 * 20 / 100 = 80 %.
        const double widths = static_cast<double>(std::size(scales));
        for (double scale : scales) std::printf(" %5.1f", 100.0 * widths * foundByScale[scale] / viewsOfRow);
        std::printf(" %%)\n");
    };
    for (const auto& [tilt, fv] : byTilt) {
        std::printf("  tilt %2.0f degrees: recall %5.1f %%", tilt, 100.0 * fv.first / fv.second);
        byWidth(foundByTiltScale[tilt], fv.second);
    }
    for (const auto& [effect, fv] : byEffect) {
        std::printf("  %-7s recall %5.1f %%", effect.c_str(), 100.0 * fv.first / fv.second);
        byWidth(foundByEffectScale[effect], fv.second);
    }
    std::printf("  missed views by reason (80 / 160 / 320 / 480 px wide):\n");
    for (const auto& [reason, counts] : missesByScale) {
        std::printf("    %-40s", reason.c_str());
        // `counts` is const here, so [] cannot be used; a scale without a miss for this reason
        // prints 0.
        for (double scale : scales) std::printf(" %4d", counts.count(scale) ? counts.at(scale) : 0);
        std::printf("\n");
    }
    // Holds the first frame of each view only; the repeats on a still view are not timed.
    std::printf("  detection frame: median %.2f ms, 95th percentile %.2f ms\n", Median(detectMs),
                [&] { auto v = detectMs; std::sort(v.begin(), v.end()); return v[v.size() * 95 / 100]; }());

    // Frames without a marker: other photographs, with all five markers loaded.
    VisionTracking tracking;
    std::string problem;
    std::vector<TargetPtr> loaded;
    for (const auto& name : photos) {
        // Built once and kept, so that the new tracker for each photograph below loads the same
        // targets without extracting their features again.
        loaded.push_back(TargetOf(name));
        tracking.Load(loaded.back(), problem);
    }
    int frames = 0, falseTargets = 0;
    std::vector<double> emptyMs;
    for (const auto& entry : std::filesystem::directory_iterator(photographs::folder)) {
        const std::string name = entry.path().filename().string();
        // Leaves out the markers themselves and pictures whose names suggest the same subject,
        // where finding a marker could be right and would spoil the false count.
        if (std::find(photos.begin(), photos.end(), name) != photos.end() || name.find("graf") != std::string::npos ||
            name.find("box") != std::string::npos || name.find("leuven") != std::string::npos)
            continue;
        if (!name.ends_with(".jpg") && !name.ends_with(".png")) continue;
        cv::Mat g = photographs::Grey(name);
        // Skips what could not be read and pictures too small to make a fair frame. The others are
        // stretched to 640 x 480 whatever their proportions.
        if (g.empty() || g.cols < 200 || g.rows < 200) continue;
        cv::Mat frame;
        cv::resize(g, frame, frameSize, 0, 0, cv::INTER_AREA);
        // No pose carries over from one photograph to the next, so each is searched for all five
        // markers from the start.
        VisionTracking fresh;
        for (const auto& t : loaded) fresh.Load(t, problem);
        auto start = Clock::now();
        // Adds the number of poses, so one photograph can count for several false targets.
        falseTargets += static_cast<int>(fresh.Process(frame).size());
        emptyMs.push_back(Ms(Clock::now() - start));
        ++frames;
    }
    std::sort(emptyMs.begin(), emptyMs.end());
    std::printf("frames without a marker: %d photographs, %d false targets; detection (five markers loaded) median "
                "%.2f ms, 95th percentile %.2f ms\n",
                frames, falseTargets, Median(emptyMs), emptyMs.empty() ? 0 : emptyMs[emptyMs.size() * 95 / 100]);
}
