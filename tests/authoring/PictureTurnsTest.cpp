#include "authoring/PictureTurns.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/media/ImageCodec.h"
#include "platform/os/Files.h"
#include "tests/account/TempFolder.h"

namespace kelvo {
namespace {

using account::test::TempFolder;

// Every pixel tells where it came from.
Picture Numbered(int w, int h) {
    Picture p(w, h);
    // Red holds the column and green the row, so the pixel at (2, 1) is (2, 1, 15, 255). The sizes
    // used here stay far below 256, so no value wraps.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            p.At(x, y) = {static_cast<uint8_t>(x), static_cast<uint8_t>(y), static_cast<uint8_t>(x * 7 + y), 255};
    return p;
}

TEST(PictureTurns, QuarterTurnOfThreeByTwo) {
    const Picture source = Numbered(3, 2);
    const Picture turned = rotate270(source);
    // The sides swap, and the pixel at (x, y) lands at (y, width - 1 - x): (2, 0) goes to (0, 0).
    // Seen with row 0 at the bottom, this is a clockwise quarter turn.
    ASSERT_EQ(turned.Width(), 2);
    ASSERT_EQ(turned.Height(), 3);
    EXPECT_EQ(turned.At(0, 2), source.At(0, 0));  // bottom-left to top-left
    EXPECT_EQ(turned.At(0, 0), source.At(2, 0));
    EXPECT_EQ(turned.At(1, 2), source.At(0, 1));  // top-left to top-right
}

TEST(PictureTurns, TurnsAgreeOnOddSizes) {
    // The last two cross the turns' 64-pixel tiles on both sides.
    for (const auto& [w, h] : {std::pair{1, 1}, {3, 2}, {1, 9}, {7, 1}, {5, 7}, {13, 4}, {131, 67}, {65, 129}}) {
        SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
        const Picture p = Numbered(w, h);
        EXPECT_EQ(rotate270(rotate270(rotate270(rotate270(p)))), p);
        EXPECT_EQ(Rotate2(p), rotate270(p));
        EXPECT_EQ(rotate180(rotate180(p)), p);
        EXPECT_EQ(rotate180(p), rotate270(rotate270(p)));
        const Picture counter = rotate180(rotate270(p));
        EXPECT_EQ(RotateCounterClockwise(p), counter);  // the file turn's one pass
        ASSERT_EQ(counter.Width(), h);
        ASSERT_EQ(counter.Height(), w);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) ASSERT_EQ(counter.At(h - 1 - y, x), p.At(x, y));
    }
}

TEST(PictureTurns, AspectRule) {
    struct Case { int w, h; Vec3 scale; };
    // The longer side becomes 1 and the shorter one its share of it: 1080 / 1920 = 0.5625. The
    // ratios used are exact in binary, so plain equality holds.
    for (const auto& c : {Case{4000, 3000, {1, 0.75f, 1}}, Case{3000, 4000, {0.75f, 1, 1}}, Case{512, 512, {1, 1, 1}},
                          Case{1920, 1080, {1, 0.5625f, 1}}, Case{1080, 1920, {0.5625f, 1, 1}}}) {
        const Vec3 s = AspectScale(c.w, c.h);
        EXPECT_EQ(s.x, c.scale.x) << c.w << "x" << c.h;
        EXPECT_EQ(s.y, c.scale.y) << c.w << "x" << c.h;
        EXPECT_EQ(s.z, 1.0f);
    }
}

TEST(PictureTurns, CopyBesideTheChosenFile) {
    struct Case { const char* path; const char* copy; };
    // The last extension is replaced, so "x.tar.gz" keeps its ".tar". A stem that already ends in
    // "_copy" isn't given a second one, while dots and "_copy" in folder names don't count.
    for (const auto& c : {Case{"/a/b/photo.jpeg", "/a/b/photo_copy.jpg"}, Case{"/a/b/photo_copy.jpg", "/a/b/photo_copy.jpg"},
                          Case{"/a/b.c/pic.png", "/a/b.c/pic_copy.jpg"}, Case{"/a/b/pic", "/a/b/pic_copy.jpg"},
                          Case{"/a/b/x.tar.gz", "/a/b/x.tar_copy.jpg"}, Case{"/a/b_copy/photo.jpg", "/a/b_copy/photo_copy.jpg"}})
        EXPECT_EQ(CopyPathFor(c.path), std::filesystem::path(c.copy)) << c.path;
}

// The file turn of a real PNG: one pass gives what the two steps give, and the file written
// back is an H x W JPEG with the source's bottom-left corner at its bottom-right.
TEST(PictureTurns, PictureFileTurnedCounterClockwise) {
    TempFolder folder;
    Picture source(64, 48, {255, 255, 255, 255});
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) source.At(x, y) = {255, 0, 0, 255};  // red bottom-left block
    const auto path = folder.path / "photo.png";
    ASSERT_TRUE(Files::WriteAtomic(path, EncodePng(source)));

    const FileTurn turn = TurnPictureFile(path);
    ASSERT_TRUE(turn.turned);
    EXPECT_TRUE(turn.written);
    // The returned picture is the one from before JPEG encoding, so it can be compared exactly.
    EXPECT_EQ(*turn.turned, rotate180(rotate270(source)));

    const auto written = DecodeJpeg(*Files::ReadBytes(path));
    ASSERT_TRUE(written);
    ASSERT_EQ(written->Width(), 48);
    ASSERT_EQ(written->Height(), 64);
    // The red block covered columns 0 to 15 and rows 0 to 15, and now covers columns 32 to 47.
    // (40, 8) is well inside it, away from edges that lossy encoding blurs, hence the loose colour
    // limits.
    const Rgba corner = written->At(40, 8);
    EXPECT_GT(corner.r, 200);
    EXPECT_LT(corner.g, 60);
    EXPECT_GT(written->At(8, 8).g, 200);  // the bottom-left is white now

    // A second turn goes on from the written JPEG.
    EXPECT_EQ(TurnPictureFile(path).turned->Width(), 64);
}

TEST(PictureTurns, UnreadableFileIsLeftAlone) {
    TempFolder folder;
    const auto path = folder.path / "broken.jpg";
    ASSERT_TRUE(Files::WriteAtomic(path, std::string("\xFF\xD8 not a picture")));
    const FileTurn turn = TurnPictureFile(path);
    EXPECT_FALSE(turn.turned);
    EXPECT_FALSE(turn.written);
    EXPECT_EQ(*Files::ReadText(path), "\xFF\xD8 not a picture");
    EXPECT_FALSE(TurnPictureFile(folder.path / "missing.jpg").turned);
}

TEST(PictureTurns, FailedWriteKeepsTheOldFile) {
    TempFolder folder;
    // A folder where the file should be: the write cannot replace it.
    const auto path = folder.path / "taken.jpg";
    // Creating the inner folder makes the target path itself a folder that isn't empty.
    std::filesystem::create_directories(path / "inside");
    EXPECT_FALSE(WritePictureFile(path, Numbered(4, 4)));
    EXPECT_TRUE(std::filesystem::is_directory(path / "inside"));
}

}  // namespace
}  // namespace kelvo
