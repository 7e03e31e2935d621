// The homography fit where few pairs are right: the right pairs share the view's turn, which
// picks them out of the chance ones, also where that turn wraps round a full circle.
#include <gtest/gtest.h>

#include <opencv2/core.hpp>

#include "platform/ar/vision/MarkerModel.h"

namespace kelvo {
namespace {

cv::Point2f Apply(const cv::Matx33d& h, cv::Point2f p) {
    const cv::Vec3d q = h * cv::Vec3d(p.x, p.y, 1);
    return {static_cast<float>(q[0] / q[2]), static_cast<float>(q[1] / q[2])};
}

// 20 right pairs among 260, as a small or blurred marker gives them: the right ones no closer in
// descriptor distance than the chance ones, their turns within a few steps of the view's.
Correspondences FewRightPairs(const cv::Matx33d& truth, int viewTurn, cv::RNG& random) {
    Correspondences pairs;
    for (int i = 0; i < 260; ++i) {
        const cv::Point2f onMarker(random.uniform(0.f, 640.f), random.uniform(0.f, 480.f));
        const bool right = i % 13 == 0;
        pairs.markerPoints.push_back(onMarker);
        pairs.framePoints.push_back(right ? Apply(truth, onMarker) + cv::Point2f(random.uniform(-0.5f, 0.5f), 0)
                                          : cv::Point2f(random.uniform(0.f, 640.f), random.uniform(0.f, 480.f)));
        pairs.distances.push_back(random.uniform(20, 64));
        pairs.turns.push_back(static_cast<std::uint8_t>(right ? viewTurn + random.uniform(-6, 7) : random.uniform(0, 256)));
    }
    return pairs;
}

TEST(HomographyFit, RightPairsTurnedAlikeAreFoundAmongManyChanceOnes) {
    // A marker a third of the frame wide, turned, and tilted a little.
    const cv::Matx33d truth(0.30, -0.08, 250, 0.08, 0.30, 120, 0.0001, -0.00005, 1);
    for (int viewTurn : {0, 3, 40, 128, 250}) {
        cv::RNG random(static_cast<std::uint64_t>(viewTurn + 1));
        Correspondences pairs = FewRightPairs(truth, viewTurn, random);
        const auto h = FitHomography(pairs, 3.0, 2000, 15);
        ASSERT_TRUE(h) << "turn " << viewTurn;
        EXPECT_GE(pairs.markerPoints.size(), 18u) << "turn " << viewTurn;
        for (const cv::Point2f corner : {cv::Point2f(0, 0), cv::Point2f(640, 0), cv::Point2f(640, 480), cv::Point2f(0, 480)})
            EXPECT_LT(cv::norm(Apply(*h, corner) - Apply(truth, corner)), 2.0) << "turn " << viewTurn;
        EXPECT_EQ(pairs.turns.size(), pairs.markerPoints.size()) << "turns kept with their pairs";
    }
}

}  // namespace
}  // namespace kelvo
