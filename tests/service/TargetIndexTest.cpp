// The recognition index on real photographs: views of indexed ones are answered with their UID,
// mirrored views of them and other photographs with nothing.
#include <gtest/gtest.h>

#include <set>

#include <opencv2/imgproc.hpp>

#include "apps/kelvo-service/TargetIndex.h"
#include "platform/ar/vision/ViewMaker.h"
#include "tests/ar/Photographs.h"

namespace kelvo::service {
namespace {

TEST(TargetIndex, AnswersViewsOfIndexedPhotographsAndNothingForOthers) {
    const char* indexed[] = {"graf1.png", "box.png", "leuvenA.jpg"};
    HashedTargetIndex index;
    for (const char* name : indexed) {
        cv::Mat grey = photographs::Grey(name);
        ASSERT_FALSE(grey.empty()) << "opencv-doc's photographs are missing";
        // The file name serves as the UID, so an answer can be compared with the name directly.
        index.Put(name, ExtractTargetFeatures(grey));
    }
    const auto camera = CameraIntrinsics::FromVerticalFieldOfView(640, 480, 60);
    const cv::Mat background = photographs::Grey("building.jpg");
    const cv::Size size{640, 480};
    auto view = [&](const cv::Mat& photo, const ViewSpec& spec) { return MakeView(photo, background, size, camera, spec).grey; };
    auto answer = [&](const cv::Mat& frame) {
        // Up to three matches are asked for and the first one counts. An empty string stands for
        // no match, which no indexed name can equal.
        auto matches = index.Query(ExtractFrameFeatures(frame), frame.size(), 3);
        return matches.empty() ? std::string() : matches[0].uid;
    };
    for (const char* name : indexed) {
        const cv::Mat photo = photographs::Grey(name);
        EXPECT_EQ(answer(view(photo, {.tiltX = 20, .roll = 10, .width = 360})), name);
        cv::Mat mirrored;
        // Flip code 1 swaps left and right. The mirrored photograph keeps all its texture, so
        // likeness alone must not be enough for an answer.
        cv::flip(photo, mirrored, 1);
        EXPECT_EQ(answer(view(mirrored, {.width = 360})), "") << name << " mirrored";
    }
    for (const char* other : {"fruits.jpg", "starry_night.jpg", "baboon.jpg", "HappyFish.jpg"}) {
        cv::Mat frame;
        // The photograph is stretched to fill the whole frame, whatever its proportions, so no
        // background shows and nothing indexed is in view.
        cv::resize(photographs::Grey(other), frame, size, 0, 0, cv::INTER_AREA);
        EXPECT_EQ(answer(frame), "") << other;
    }
}

// Crops of one photograph share most of its descriptors and take the vote places of a view's
// features, so the photograph's own votes can be too few to hold a view: the best-voted
// candidates are also matched against the view in full. Every answer must still be the
// photograph or one of its crops.
TEST(TargetIndex, ViewsAmongNearTwinCropsAreAnsweredWithTheirOwnPhotograph) {
    HashedTargetIndex index;
    const std::vector<std::string> names = {"graf1.png",  "box.png",       "leuvenA.jpg",
                                            "blox.jpg",   "HappyFish.jpg", "starry_night.jpg"};
    const auto camera = CameraIntrinsics::FromVerticalFieldOfView(640, 480, 60);
    const cv::Mat background = photographs::Grey("building.jpg");
    for (const auto& name : names) {
        const cv::Mat photo = photographs::Grey(name);
        index.Put(name, ExtractTargetFeatures(photo));
        // 25 crops of nine tenths of it, a few pixels apart.
        const int w = photo.cols * 9 / 10, h = photo.rows * 9 / 10;
        for (int k = 0; k < 25; ++k) {
            const cv::Rect crop((photo.cols - w) * (k % 5) / 4, (photo.rows - h) * (k / 5) / 4, w, h);
            index.Put(name + "-crop" + std::to_string(k), ExtractTargetFeatures(photo(crop).clone()));
        }
    }
    // Views that must be found; the small, steep view of blox is one its votes alone do not hold.
    const std::set<std::string> mustFind = {"graf1.png 0 300", "leuvenA.jpg 30 300", "blox.jpg 45 200",
                                            "HappyFish.jpg 45 200", "blox.jpg 45 160"};
    for (const auto& name : names)
        for (int tilt : {0, 30, 45})
            for (int width : {160, 200, 300}) {
                const std::string what = name + " " + std::to_string(tilt) + " " + std::to_string(width);
                const View view = MakeView(photographs::Grey(name), background, {640, 480}, camera,
                                           {.tiltY = static_cast<double>(tilt), .roll = 10, .width = static_cast<double>(width)});
                const auto matches = index.Query(ExtractFrameFeatures(view.grey), view.grey.size(), 3);
                if (matches.empty()) {
                    EXPECT_FALSE(mustFind.contains(what)) << what << ": nothing found";
                    continue;
                }
                EXPECT_TRUE(matches[0].uid == name || matches[0].uid.starts_with(name + "-crop"))
                    << what << " taken for " << matches[0].uid;
            }
}

// Alike descriptors crowd a few buckets, which are split by further bits as they grow: targets
// there are still found, and removed ones leave nothing behind in the parts.
TEST(TargetIndex, TargetsInSplitBucketsAreFoundAndForgottenWhenRemoved) {
    HashedTargetIndex index;
    const TargetFeatures graf = ExtractTargetFeatures(photographs::Grey("graf1.png"));
    constexpr int copies = 40;
    for (int k = 0; k < copies; ++k) index.Put("graf-" + std::to_string(k), graf);
    index.Put("box", ExtractTargetFeatures(photographs::Grey("box.png")));
    ASSERT_GT(index.SplitBuckets(), 0u);
    const auto camera = CameraIntrinsics::FromVerticalFieldOfView(640, 480, 60);
    const cv::Mat background = photographs::Grey("building.jpg");
    auto answer = [&](const char* photo) {
        const View view = MakeView(photographs::Grey(photo), background, {640, 480}, camera, {.tiltX = 20, .roll = 10, .width = 320});
        auto matches = index.Query(ExtractFrameFeatures(view.grey), view.grey.size(), 3);
        return matches.empty() ? std::string() : matches[0].uid;
    };
    EXPECT_TRUE(answer("graf1.png").starts_with("graf-"));
    EXPECT_EQ(answer("box.png"), "box");
    for (int k = 1; k < copies; ++k) index.Remove("graf-" + std::to_string(k));
    EXPECT_EQ(answer("graf1.png"), "graf-0");
    index.Remove("graf-0");
    EXPECT_EQ(answer("graf1.png"), "");
    EXPECT_EQ(answer("box.png"), "box");
    EXPECT_EQ(index.Size(), 1u);
    // Put again after the removals, into the split buckets.
    index.Put("graf-again", graf);
    EXPECT_EQ(answer("graf1.png"), "graf-again");
}

}  // namespace
}  // namespace kelvo::service
