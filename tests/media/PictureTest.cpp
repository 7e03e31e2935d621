#include <gtest/gtest.h>

#include "platform/media/Picture.h"

namespace kelvo {
namespace {

// 3 x 2, each pixel's red channel names it: 10 * x + y.
Picture Numbered() {
    Picture picture(3, 2);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) picture.At(x, y) = {static_cast<uint8_t>(10 * x + y), 0, 0, 255};
    return picture;
}

TEST(Picture, StoresBottomRowFirst) {
    const Picture picture = Numbered();
    ASSERT_EQ(picture.Pixels().size(), 6u);
    EXPECT_EQ(picture.Pixels()[1].r, 10);  // (1, 0): second pixel of the bottom row
    EXPECT_EQ(picture.Pixels()[3].r, 1);   // (0, 1): first pixel of the top row
    EXPECT_EQ(picture.Bytes().size(), 24u);
}

TEST(Picture, QuarterTurnsMoveCornersAsOnScreen) {
    const Picture picture = Numbered();  // top-left (0, 1) = 1, bottom-left (0, 0) = 0
    const Picture clockwise = RotateClockwise(picture);
    const Picture counter = RotateCounterClockwise(picture);
    ASSERT_EQ(clockwise.Width(), 2);
    ASSERT_EQ(clockwise.Height(), 3);
    ASSERT_EQ(counter.Width(), 2);
    ASSERT_EQ(counter.Height(), 3);
    const struct {
        const Picture* turned;
        int x, y;
        uint8_t source;
    } cases[] = {
        {&clockwise, 1, 2, 1},   // top-left goes to top-right
        {&clockwise, 0, 2, 0},   // bottom-left goes to top-left
        {&clockwise, 1, 0, 21},  // top-right goes to bottom-right
        {&clockwise, 0, 1, 10},
        {&counter, 0, 0, 1},     // top-left goes to bottom-left
        {&counter, 1, 0, 0},     // bottom-left goes to bottom-right
        {&counter, 0, 2, 21},    // top-right goes to top-left
        {&counter, 1, 1, 10},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        EXPECT_EQ(c.turned->At(c.x, c.y).r, c.source);
    }
    EXPECT_EQ(RotateCounterClockwise(clockwise), picture);
    EXPECT_EQ(RotateClockwise(RotateClockwise(RotateClockwise(clockwise))), picture);
}

}  // namespace
}  // namespace kelvo
