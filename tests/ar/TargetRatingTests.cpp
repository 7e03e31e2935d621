// The rating of marker photographs: detailed pictures are suitable; a flat one, a sparse one
// and ones made of one pattern repeated (a chessboard's corners, a logo's smooth rims) are not.
#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include "platform/ar/vision/TargetRating.h"
#include "tests/ar/Photographs.h"

namespace kelvo {
namespace {

TEST(TargetRating, TellsDetailedPicturesFromFlatSparseAndRepeatedOnes) {
    struct Case {
        const char* photograph;
        bool suitable;
    };
    const Case cases[] = {
        {"graf1.png", true},       {"box.png", true},          {"starry_night.jpg", true},
        {"gradient.png", false},   {"text_defocus.jpg", false}, {"chessboard.png", false},
        {"opencv-logo.png", false},
    };
    for (const Case& c : cases) {
        const cv::Mat grey = photographs::Grey(c.photograph);
        ASSERT_FALSE(grey.empty()) << "opencv-doc's photographs are missing";
        const TargetRating rating = RateTarget(ExtractTargetFeatures(grey));
        EXPECT_EQ(rating.suitable, c.suitable) << c.photograph << ": " << rating.features << " features, " << rating.distinct
                                               << " distinct, " << rating.coveredCells << " cells";
        EXPECT_LE(rating.distinct, rating.features) << c.photograph;
    }
}

}  // namespace
}  // namespace kelvo
