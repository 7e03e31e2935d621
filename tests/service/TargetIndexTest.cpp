// The recognition index on real photographs: views of indexed ones are answered with their UID,
// mirrored views of them and other photographs with nothing.
#include <gtest/gtest.h>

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

}  // namespace
}  // namespace kelvo::service
