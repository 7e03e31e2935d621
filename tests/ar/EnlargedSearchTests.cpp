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

TEST(DensestWindows, FindWhereClosePairsGatherAndStayInsideTheFrame) {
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
        auto windows = DensestWindows(pairs, frame, 240, 3);
        ASSERT_FALSE(windows.empty()) << c.what;
        const PairCluster* found = &windows[0];
        EXPECT_TRUE(found->window.contains(c.cluster)) << c.what << ": " << found->window;
        EXPECT_EQ(found->window.size(), cv::Size(240, 240)) << c.what;
        EXPECT_EQ(found->window & cv::Rect({}, frame), found->window) << c.what;
        EXPECT_GT(found->excess, EnlargedSearchSettings{}.minExcess) << c.what;
    }
    // Many far pairs in one place weigh less than a few close ones elsewhere; the next square is
    // the next cluster, apart from the first.
    Correspondences pairs = Spread(40, 5);
    Add(pairs, {100, 100}, 16, 62);
    Add(pairs, {500, 380}, 8, 10);
    Add(pairs, {120, 400}, 8, 30);
    auto windows = DensestWindows(pairs, frame, 240, 3);
    ASSERT_EQ(windows.size(), 3u);
    EXPECT_TRUE(windows[0].window.contains({500, 380})) << windows[0].window;
    EXPECT_TRUE(windows[1].window.contains({120, 400})) << windows[1].window;
    EXPECT_GE(windows[0].excess, windows[1].excess);
    EXPECT_GE(windows[1].excess, windows[2].excess);
}

TEST(DensestWindows, WithTurnsKnownASquareOfPairsTurnedAlikeComesBeforeAHeavierOneTurnedAnyWay) {
    // A small marker's right pairs share the view's turn; a busy background's chance pairs,
    // here closer and more of them, take any turn.
    Correspondences pairs = Spread(60, 11);
    Add(pairs, {480, 120}, 20, 30);
    Add(pairs, {150, 360}, 14, 36);
    std::mt19937 random(4);
    for (std::size_t i = 0; i < pairs.framePoints.size(); ++i)
        pairs.turns.push_back(i >= 80 ? static_cast<std::uint8_t>(40 + i % 5) : static_cast<std::uint8_t>(random()));
    auto windows = DensestWindows(pairs, frame, 240, 3);
    ASSERT_FALSE(windows.empty());
    EXPECT_TRUE(windows[0].window.contains({150, 360})) << windows[0].window;
    // Without the turns the heavier square comes first.
    pairs.turns.clear();
    windows = DensestWindows(pairs, frame, 240, 3);
    ASSERT_FALSE(windows.empty());
    EXPECT_TRUE(windows[0].window.contains({480, 120})) << windows[0].window;
}

TEST(DensestWindows, NoneWithoutPairsOrInAFrameSmallerThanTheWindow) {
    EXPECT_TRUE(DensestWindows({}, frame, 240, 3).empty());
    Correspondences pairs;
    Add(pairs, {100, 100}, 12, 20);
    EXPECT_TRUE(DensestWindows(pairs, {200, 150}, 240, 3).empty());
    // One cluster and nothing else gives one square.
    EXPECT_EQ(DensestWindows(pairs, frame, 240, 3).size(), 1u);
    // An even spread stands out nowhere.
    auto even = DensestWindows(Spread(400, 9), frame, 240, 1);
    ASSERT_EQ(even.size(), 1u);
    EXPECT_LT(even[0].excess, EnlargedSearchSettings{}.minExcess);
}
