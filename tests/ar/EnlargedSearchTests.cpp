#include <gtest/gtest.h>

#include <random>

#include "platform/ar/vision/EnlargedSearch.h"

using namespace kelvo;

namespace {

const cv::Size frame{640, 480};

// Far pairs spread over the whole frame, as chance gives them.
Correspondences Spread(int count, unsigned seed) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> x(0, 640), y(0, 480);
    Correspondences pairs;
    for (int i = 0; i < count; ++i) {
        pairs.framePoints.emplace_back(x(random), y(random));
        pairs.distances.push_back(58);
    }
    return pairs;
}

void Add(Correspondences& pairs, cv::Point2f centre, int count, int distance) {
    for (int i = 0; i < count; ++i) {
        pairs.framePoints.push_back(centre + cv::Point2f(static_cast<float>(i % 4) * 9 - 13, static_cast<float>(i / 4) * 7 - 10));
        pairs.distances.push_back(distance);
    }
}

}  // namespace

TEST(DensestWindow, FindsWhereClosePairsGatherAndStaysInsideTheFrame) {
    struct Case {
        const char* what;
        cv::Point2f cluster;
        int count, distance;
    };
    const Case cases[] = {
        {"in the middle", {320, 240}, 12, 20},
        {"in a corner", {20, 15}, 12, 20},
        {"at the right edge", {630, 300}, 12, 20},
        {"few but close", {150, 380}, 8, 8},
    };
    for (const Case& c : cases) {
        Correspondences pairs = Spread(80, 3);
        Add(pairs, c.cluster, c.count, c.distance);
        auto found = DensestWindow(pairs, frame, 240);
        ASSERT_TRUE(found) << c.what;
        EXPECT_TRUE(found->window.contains(c.cluster)) << c.what << ": " << found->window;
        EXPECT_EQ(found->window.size(), cv::Size(240, 240)) << c.what;
        EXPECT_EQ(found->window & cv::Rect({}, frame), found->window) << c.what;
        EXPECT_GT(found->excess, EnlargedSearchSettings{}.minExcess) << c.what;
    }
    // Many far pairs in one place weigh less than a few close ones elsewhere.
    Correspondences pairs = Spread(40, 5);
    Add(pairs, {100, 100}, 16, 62);
    Add(pairs, {500, 380}, 8, 10);
    auto found = DensestWindow(pairs, frame, 240);
    ASSERT_TRUE(found);
    EXPECT_TRUE(found->window.contains({500, 380})) << found->window;
}

TEST(DensestWindow, NothingWithoutPairsOrInAFrameSmallerThanTheWindow) {
    EXPECT_FALSE(DensestWindow({}, frame, 240));
    Correspondences pairs;
    Add(pairs, {100, 100}, 12, 20);
    EXPECT_FALSE(DensestWindow(pairs, {200, 150}, 240));
    // An even spread stands out nowhere.
    auto even = DensestWindow(Spread(400, 9), frame, 240);
    ASSERT_TRUE(even);
    EXPECT_LT(even->excess, EnlargedSearchSettings{}.minExcess);
}
