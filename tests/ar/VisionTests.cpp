// The vision kit's tracking on real photographs: views made with known poses give ground truth,
// and opencv-doc's own pairs show viewpoint and light changes.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>

#include <opencv2/calib3d.hpp>
#include <opencv2/imgproc.hpp>

#include "platform/ar/ImageTracker.h"
#include "platform/ar/vision/ViewMaker.h"
#include "platform/ar/vision/VisionTracking.h"
#include "platform/core/Engine.h"
#include "tests/ar/Photographs.h"

namespace kelvo {
namespace {

constexpr double poseTolerance = 0.02;  // marker widths
// Must agree with the 640 and 480 in the fixture's intrinsics and in the frames handed to the
// backend, or the poses would be worked out for another camera.
const cv::Size frameSize{640, 480};

// The target to be loaded, together with the same picture in grey, from which the test views are
// drawn.
struct Marker {
    TargetPtr target;
    cv::Mat grey;
};

Marker MarkerOf(const std::string& name) {
    Picture p = photographs::Load(name);
    std::string problem;
    Marker m{CreateImageTarget({p, name, 1, "", ""}, problem), GreyOf(p)};
    return m;
}

// Finds a target's pose by runtime id, or returns null when the frame did not show it. The result
// points into the vector passed in, so it must not be used after that vector is gone or changed.
const TrackedPose* PoseOf(const std::vector<TrackedPose>& poses, const TargetPtr& t) {
    for (const auto& p : poses)
        if (p.runtimeId == t->RuntimeId()) return &p;
    return nullptr;
}

struct VisionTest : ::testing::Test {
    CameraIntrinsics camera = CameraIntrinsics::FromVerticalFieldOfView(640, 480, 60);
    cv::Mat background = photographs::Grey("building.jpg");
    // A fatal failure in SetUp makes googletest skip the test body, so no test goes on to draw its
    // views over an empty background.
    void SetUp() override { ASSERT_FALSE(background.empty()) << "opencv-doc's photographs are missing"; }

    // The pose a fresh tracker gives the marker in the first frame it sees: the view.
    std::optional<Mat4> FirstPose(const Marker& m, const View& view) {
        VisionTracking tracking;
        std::string problem;
        if (!tracking.Load(m.target, problem)) {
            ADD_FAILURE() << problem;
            return std::nullopt;
        }
        const auto poses = tracking.Process(view.grey);
        const TrackedPose* p = PoseOf(poses, m.target);
        return p ? std::optional<Mat4>(p->pose) : std::nullopt;
    }
};

TEST_F(VisionTest, GeneratedViewsAreFoundWithTheirPose) {
    struct Case {
        const char* what;
        ViewSpec spec;
    };
    const Case cases[] = {
        {"facing", {}},
        {"tilted 45 degrees back", {.tiltX = 45, .width = 360}},
        {"turned 60 degrees aside", {.tiltY = 60, .width = 400}},
        {"rolled and off centre", {.roll = 30, .width = 280, .offsetX = 80, .offsetY = -40}},
        {"small", {.width = 200}},
        {"close, past the edges", {.width = 560}},
        {"blurred and noisy", {.tiltX = 20, .blur = 1.2, .noise = 6}},
        {"dim", {.tiltY = -30, .gain = 0.45, .bias = 10}},
    };
    for (const char* name : {"graf1.png", "box.png", "leuvenA.jpg"}) {
        Marker m = MarkerOf(name);
        ASSERT_TRUE(m.target) << name;
        for (const Case& c : cases) {
            View view = MakeView(m.grey, background, frameSize, camera, c.spec);
            auto pose = FirstPose(m, view);
            ASSERT_TRUE(pose) << name << ", " << c.what << ": not found";
            EXPECT_LE(PoseError(*pose, view, m.target->Aspect()), poseTolerance) << name << ", " << c.what;
        }
    }
}

// A marker a few times narrower than the frame gives the whole frame's search too few features;
// the part of the frame where its pairs gather is searched again enlarged. Far away, a small
// depth error moves the corners a long way in space but not on screen, so the pose is checked
// where it is seen.
TEST_F(VisionTest, SmallMarkersAreFoundByAnEnlargedSecondLook) {
    struct Case {
        const char* what;
        ViewSpec spec;
    };
    const Case cases[] = {
        {"facing, 100 px", {.width = 100}},
        {"off centre, 100 px", {.width = 100, .offsetX = -180, .offsetY = 120}},
        {"tilted 30 degrees, 110 px", {.tiltX = 30, .roll = 15, .width = 110}},
        {"noisy, 120 px", {.tiltY = 20, .width = 120, .offsetX = 150, .noise = 6}},
    };
    for (const char* name : {"graf1.png", "box.png", "leuvenA.jpg"}) {
        Marker m = MarkerOf(name);
        for (const Case& c : cases) {
            View view = MakeView(m.grey, background, frameSize, camera, c.spec);
            auto pose = FirstPose(m, view);
            ASSERT_TRUE(pose) << name << ", " << c.what << ": not found";
            EXPECT_LE(ImageError(*pose, view, m.target->Aspect(), camera), poseTolerance * c.spec.width)
                << name << ", " << c.what;
        }
    }
}

// Chance pairs can outweigh a small marker's own: when the heaviest square misses it, the next
// frames look in the next heaviest ones, so a still camera finds it soon after. (In this bright
// view of a small, turned HappyFish the heaviest square lies elsewhere.)
TEST_F(VisionTest, ASmallMarkerMissedInTheHeaviestSquareIsFoundInTheNextOnes) {
    Marker m = MarkerOf("HappyFish.jpg");
    const ViewSpec spec{.tiltY = 30, .roll = 15, .width = 80, .gain = 1.3, .bias = 30};
    View view = MakeView(m.grey, background, frameSize, camera, spec);
    VisionTracking tracking;
    std::string problem;
    ASSERT_TRUE(tracking.Load(m.target, problem)) << problem;
    std::vector<TrackedPose> poses;
    for (int frame = 0; frame < EnlargedSearchSettings{}.squaresInTurn && !PoseOf(poses, m.target); ++frame)
        poses = tracking.Process(view.grey);
    const TrackedPose* p = PoseOf(poses, m.target);
    ASSERT_TRUE(p) << "not found";
    // Within two and a half pixels: at 80 pixels wide, where the flow that aligns the photograph at
    // full size finds too few corners on this cartoon, a found pose is less exact than at the
    // sizes above.
    EXPECT_LE(ImageError(p->pose, view, m.target->Aspect(), camera), 2.5);
}

TEST_F(VisionTest, RealPairsWithViewpointAndLightChanges) {
    // graf3 is graf1 seen from another side; opencv-doc gives the true homography.
    Marker graf = MarkerOf("graf1.png");
    cv::FileStorage truth((photographs::folder / "H1to3p.xml").string(), cv::FileStorage::READ);
    cv::Matx33d h13(truth["H13"].mat());
    struct Case {
        // Held by reference, so the markers have to be declared outside the table and outlive it.
        const Marker& marker;
        const char* scene;
        double cornerTolerance;  // pixels, where the truth is known
    };
    Marker box = MarkerOf("box.png"), leuven = MarkerOf("leuvenA.jpg");
    const Case cases[] = {{graf, "graf3.png", 12}, {box, "box_in_scene.png", 0}, {leuven, "leuvenB.jpg", 0}};
    // Still photographs: the whole picture, and more features than a camera frame needs.
    VisionSettings fullSize;
    fullSize.processingWidth = 1024;
    fullSize.frameFeatures = 2000;
    for (const Case& c : cases) {
        cv::Mat scene = photographs::Grey(c.scene);
        VisionTracking tracking(fullSize);
        std::string problem;
        ASSERT_TRUE(tracking.Load(c.marker.target, problem)) << problem;
        // The temporary list of poses lives until the end of this statement, which is long enough
        // because the pointer is only tested for null.
        ASSERT_TRUE(PoseOf(tracking.Process(scene), c.marker.target)) << c.scene;
    }
    // The graf pair's homography, checked at the corners through the detector itself.
    FrameFeatures features = ExtractFrameFeatures(photographs::Grey("graf3.png"), 2000);
    auto match = MatchMarker(features, MarkerModel::From(ExtractTargetFeatures(graf.grey)), {800, 640});
    ASSERT_TRUE(match);
    // The homographies are compared by where they send the picture's corners, not entry by entry,
    // since multiplying a homography by any factor leaves its mapping the same. Each of the four
    // corners may be up to 12 pixels off.
    auto found = ProjectCorners(match->homography, 800, 640);
    auto expected = ProjectCorners(h13, 800, 640);
    for (std::size_t i = 0; i < 4; ++i) EXPECT_LE(cv::norm(found[i] - expected[i]), 12.0) << "corner " << i;
}

TEST_F(VisionTest, FramesWithoutAMarkerGiveNoTarget) {
    VisionTracking tracking;
    std::vector<Marker> markers = {MarkerOf("graf1.png"), MarkerOf("box.png"), MarkerOf("leuvenA.jpg")};
    std::string problem;
    // All three markers are loaded at once, so each picture below has to be rejected for every one
    // of them. building.jpg is also the background of the generated views, which shows that the
    // background alone does not pass for a marker.
    for (const auto& m : markers) ASSERT_TRUE(tracking.Load(m.target, problem)) << problem;
    for (const char* name : {"fruits.jpg", "baboon.jpg", "building.jpg", "starry_night.jpg", "HappyFish.jpg", "blox.jpg"}) {
        cv::Mat frame;
        cv::resize(photographs::Grey(name), frame, frameSize, 0, 0, cv::INTER_AREA);
        EXPECT_TRUE(tracking.Process(frame).empty()) << name;
    }
    // An even grey has no corners or edges to describe, so this covers a frame that yields no
    // features at all.
    EXPECT_TRUE(tracking.Process(cv::Mat(frameSize, CV_8U, cv::Scalar(128))).empty()) << "a blank frame";
}

TEST_F(VisionTest, TrackingFollowsACameraPathWithoutLosingTheMarker) {
    Marker m = MarkerOf("graf1.png");
    VisionTracking tracking;
    std::string problem;
    ASSERT_TRUE(tracking.Load(m.target, problem)) << problem;
    constexpr int frames = 240;
    int searches = 0;
    double worst = 0;
    for (int i = 0; i < frames; ++i) {
        // The path moves smoothly, with t growing by 1/40 each frame. The backward tilt, 25 *
        // sin(t), therefore changes by at most 25 / 40 = 0.625 degrees from one frame to the next,
        // little enough to follow without searching again.
        double t = i / 40.0;
        ViewSpec spec{.tiltX = 25 * std::sin(t), .tiltY = 35 * std::sin(0.7 * t), .roll = 10 * std::sin(0.4 * t),
                      .width = 300 + 60 * std::sin(0.5 * t), .offsetX = 60 * std::sin(0.9 * t),
                      .offsetY = 30 * std::cos(0.6 * t), .noise = 2};
        View view = MakeView(m.grey, background, frameSize, camera, spec, static_cast<unsigned>(i + 1));
        auto poses = tracking.Process(view.grey);
        const TrackedPose* p = PoseOf(poses, m.target);
        // Has to stop the test, because the pose is read through this pointer just below.
        ASSERT_TRUE(p) << "lost at frame " << i;
        worst = std::max(worst, PoseError(p->pose, view, m.target->Aspect()));
        searches += tracking.LastFrameSearched() ? 1 : 0;
    }
    EXPECT_LE(worst, poseTolerance);
    // At most 240 / 10 = 24 frames may run a search. The first is bound to be one of them, as
    // there is no earlier pose to follow.
    EXPECT_LE(searches, frames / 10) << "tracking, not detection, carries most frames";
}

TEST_F(VisionTest, TwoMarkersInOneViewAreBothTracked) {
    Marker graf = MarkerOf("graf1.png"), leuven = MarkerOf("leuvenA.jpg");
    View left = MakeView(graf.grey, background, frameSize, camera, {.tiltY = 20, .width = 260, .offsetX = -150});
    // The first view serves as the background of the second, which puts both markers into one
    // frame. Their centres are 300 apart and each is 260 wide, so the second does not cover the
    // first.
    View both = MakeView(leuven.grey, left.grey, frameSize, camera, {.tiltY = -20, .width = 260, .offsetX = 150});
    VisionTracking tracking;
    std::string problem;
    ASSERT_TRUE(tracking.Load(graf.target, problem));
    ASSERT_TRUE(tracking.Load(leuven.target, problem));
    for (int i = 0; i < 5; ++i) {
        auto poses = tracking.Process(both.grey);
        const TrackedPose* g = PoseOf(poses, graf.target);
        const TrackedPose* l = PoseOf(poses, leuven.target);
        ASSERT_TRUE(g && l) << "frame " << i;
        // The view named both carries the true pose of the marker drawn last, leuven. Graf is
        // therefore checked only for lying on the left, where x is negative.
        EXPECT_LE(PoseError(l->pose, both, leuven.target->Aspect()), poseTolerance);
        EXPECT_LT(g->pose.Translation().x, 0) << "graf is on the left";
    }
    tracking.Unload(graf.target->RuntimeId());
    // The same frame once more, so the unloading is the only thing that has changed. It must
    // remove graf and leave leuven tracked.
    auto poses = tracking.Process(both.grey);
    EXPECT_FALSE(PoseOf(poses, graf.target));
    EXPECT_TRUE(PoseOf(poses, leuven.target));
}

TEST_F(VisionTest, FourSmallMarkersAreFoundAndFollowedTogether) {
    const char* names[] = {"graf1.png", "box.png", "leuvenA.jpg", "starry_night.jpg"};
    std::vector<Marker> markers;
    VisionTracking tracking;
    std::string problem;
    for (const char* name : names) {
        markers.push_back(MarkerOf(name));
        ASSERT_TRUE(tracking.Load(markers.back().target, problem)) << problem;
    }
    // One search finds what its features allow; the next ones look only beside the markers
    // already tracked, so all four are in hand after a couple of searches.
    constexpr int settle = 2 * VisionSettings{}.searchInterval + 1, frames = settle + 30;
    for (int i = 0; i < frames; ++i) {
        cv::Mat frame;
        // Starts each frame from the bare background; otherwise the markers drawn for the previous
        // frame would remain under the new ones.
        cv::resize(background, frame, frameSize);
        View view;
        for (std::size_t k = 0; k < markers.size(); ++k) {
            // The index picks a corner: k = 0 to 3 gives offsets (-160, -120), (160, -120), (-160,
            // 120) and (160, 120). The added 2 * i moves all four sideways together, so they have
            // to be followed and not just found.
            ViewSpec spec{.tiltX = 10 * std::sin(i / 7.0), .tiltY = 12 * std::cos(i / 9.0), .width = 200,
                          .offsetX = (k % 2 ? 1 : -1) * 160.0 + 2 * i, .offsetY = (k / 2 ? 1 : -1) * 120.0, .noise = 2};
            view = MakeView(markers[k].grey, frame, frameSize, camera, spec, static_cast<unsigned>(i + 1));
            // Each marker is drawn over the result of the one before it, so after the loop the
            // frame holds all four.
            frame = view.grey;
        }
        auto poses = tracking.Process(frame);
        // These early frames are still processed, since the tracker needs them for its searches;
        // they are just not judged. In the 30 frames that follow, all four markers must be present
        // every time.
        if (i < settle) continue;
        for (const auto& m : markers) EXPECT_TRUE(PoseOf(poses, m.target)) << m.target->Name() << " missing at frame " << i;
    }
}

TEST_F(VisionTest, TargetDataAndFramesThroughTheTracker) {
    Picture photo = photographs::Load("box.png");
    auto data = MakeTargetData(photo, "box", 0.3f);
    std::string problem;
    auto target = CreateImageTargetFromData(data, "uid-box", "", problem);
    ASSERT_TRUE(target) << problem;
    EXPECT_EQ(target->Scale(), 0.3f);
    // Half of the data must give no target, which shows that real target data is refused when cut
    // short, not just the small sample of the format's own tests.
    auto truncated = CreateImageTargetFromData(std::span(data).first(data.size() / 2), "", "", problem);
    EXPECT_FALSE(truncated);

    Engine engine;
    auto backend = std::make_shared<VisionTracking>();
    // The backend is passed in directly, so the tracker works without an installed kit and the
    // test can hand frames to the backend itself.
    auto& tracker = engine.ActiveScene().CreateRoot("Tracker").AddComponent<ImageTracker>(backend);
    struct Events : TargetEvents {
        int found = 0, tracking = 0, lost = 0;
        void OnFound() override { ++found; }
        void OnTracking(const Mat4&) override { ++tracking; }
        void OnLost() override { ++lost; }
    };
    auto events = std::make_shared<Events>();
    tracker.LoadTarget(target, events, nullptr);

    View view = MakeView(GreyOf(photo), background, frameSize, camera, {.tiltX = 15});
    // The span takes total() bytes from the first pixel, 640 * 480 = 307200, which is right only
    // for a matrix with one byte per pixel and no gaps between its rows.
    backend->OnFrame(CameraFrame::FromGrey({view.grey.data, view.grey.total()}, 640, 480, 0, 1));
    engine.RunFrame();
    backend->OnFrame(CameraFrame::FromGrey({}, 0, 0, 0, 2));  // ignored, the last poses stand
    engine.RunFrame();
    cv::Mat empty;
    // Despite the variable's name this is an ordinary picture, but one without the marker, so the
    // tracker has to report the loss.
    cv::resize(photographs::Grey("fruits.jpg"), empty, frameSize);
    backend->OnFrame(CameraFrame::FromGrey({empty.data, empty.total()}, 640, 480, 0, 3));
    engine.RunFrame();
    // Traced over the three engine frames: the first gives found and tracking, the second tracking
    // again from the kept poses, the third lost. That makes one found, two tracking and one lost.
    EXPECT_EQ(events->found, 1);
    EXPECT_EQ(events->tracking, 2);
    EXPECT_EQ(events->lost, 1);
}

}  // namespace
}  // namespace kelvo
