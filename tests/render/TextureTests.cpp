/*
 * Checks the DXT block codec and Texture2D against hand-made blocks, small synthetic textures and
 * real picture files. The codec tests encode and decode single 4 x 4 tiles first, then whole
 * images, and compare the bytes with the source. The texture tests write through SetPixel,
 * SetPixels, LoadRawTextureData or LoadImage and read back through GetPixel. SetPixel shows up in
 * GetPixel at once, but in the public pixels buffer only after Apply, so the tests that look at
 * that buffer after SetPixel call Apply first. Refused input must leave the texture or the buffers
 * as they were.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/media/ImageCodec.h"
#include "platform/render/DxtCodec.h"
#include "platform/render/Texture2D.h"

using namespace kelvo;

namespace {

// A file that cannot be opened yields an empty vector instead of an error; the tests that need the
// picture notice when DecodeImage then returns nothing.
std::vector<std::uint8_t> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// File names are appended with a leading slash, so the macro has to name the directory without
// needing one at its end.
const std::string fixtures = KELVO_FIXTURES_DIR;

// 16 RGBA pixels of one colour.
std::vector<std::uint8_t> SolidTile(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
    std::vector<std::uint8_t> tile;
    for (int i = 0; i < 16; ++i) tile.insert(tile.end(), {r, g, b, a});
    return tile;
}

// Walks both buffers by the size of a, so b must be at least as long. With channels = 3 every
// fourth byte, the alpha, is left out. The subtraction happens in int, so 10 - 20 gives -10 and
// not a wrapped byte.
int MaxChannelError(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b, int channels = 4) {
    int worst = 0;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (static_cast<int>(i % 4) < channels) worst = std::max(worst, std::abs(a[i] - b[i]));
    return worst;
}

}  // namespace

// Colours that 5:6:5 holds exactly come back exactly; others within the quantisation step.
TEST(DxtCodec, SolidBlocksRoundTrip) {
    struct Case {
        std::uint8_t r, g, b, a;
        int tolerance;
    };
    // The tolerance of 4 follows from the coarsest channel: five bits give steps of 255 / 31,
    // about 8.2, so the nearest level is at most about 4.1 away. For example 123 falls on level
    // 15, which is 123 again. The alphas 0 and 77 matter only to DXT5.
    const Case cases[] = {
        {0, 0, 0, 255, 0},       {255, 255, 255, 255, 0}, {255, 0, 0, 255, 0},
        {0, 255, 0, 255, 0},     {0, 0, 255, 255, 0},     {123, 45, 200, 255, 4},
        {10, 20, 30, 0, 4},      {200, 100, 50, 77, 4},
    };
    for (const auto& c : cases) {
        const auto tile = SolidTile(c.r, c.g, c.b, c.a);
        // A tile of 16 RGBA pixels takes 64 bytes decoded, 8 as DXT1 and 16 as DXT5, where the
        // alpha block adds the other 8.
        std::uint8_t block1[8], block5[16], back[64];
        dxt::EncodeDxt1Block(tile.data(), block1);
        dxt::DecodeDxt1Block(block1, back);
        for (int i = 0; i < 16; ++i) {
            EXPECT_NEAR(back[4 * i], c.r, c.tolerance);
            EXPECT_NEAR(back[4 * i + 1], c.g, c.tolerance);
            EXPECT_NEAR(back[4 * i + 2], c.b, c.tolerance);
            EXPECT_EQ(back[4 * i + 3], 255) << "DXT1 is encoded opaque";
        }
        dxt::EncodeDxt5Block(tile.data(), block5);
        dxt::DecodeDxt5Block(block5, back);
        for (int i = 0; i < 16; ++i) {
            EXPECT_NEAR(back[4 * i], c.r, c.tolerance);
            EXPECT_EQ(back[4 * i + 3], c.a) << "one alpha value is stored exactly";
        }
    }
}

TEST(DxtCodec, GradientsAndTwoAlphaLevels) {
    // A grey ramp lies on one line through colour space: four palette entries reproduce it
    // closely. Two alpha values are both endpoints of the alpha block and stay exact.
    std::vector<std::uint8_t> tile;
    // 17 is 255 / 15, so the sixteen greys run from 0 to 255 without overflowing the byte. Alpha
    // alternates between 0 and 255 from pixel to pixel.
    for (int i = 0; i < 16; ++i) {
        const auto v = static_cast<std::uint8_t>(i * 17);
        tile.insert(tile.end(), {v, v, v, static_cast<std::uint8_t>(i % 2 ? 255 : 0)});
    }
    std::uint8_t block[16], back[64];
    dxt::EncodeDxt5Block(tile.data(), block);
    dxt::DecodeDxt5Block(block, back);
    const std::vector<std::uint8_t> decoded(back, back + 64);
    // A palette running from exactly 0 to 255 has the levels 0, 85, 170 and 255, and grey 34 would
    // then be off by 34. The limit of 32 therefore also requires end points that are pulled
    // inwards a little.
    EXPECT_LE(MaxChannelError(tile, decoded, 3), 32);  // 16 even steps on four levels
    for (int i = 0; i < 16; ++i) EXPECT_EQ(back[4 * i + 3], i % 2 ? 255 : 0);
}

TEST(DxtCodec, ThreeColourDxt1BlocksDecodeWithTransparentBlack) {
    // c0 <= c1 selects the three-colour mode: index 2 is the midpoint, index 3 transparent.
    const std::uint8_t block[8] = {0x00, 0x00, 0xFF, 0xFF, 0b11100100, 0, 0, 0};  // indices 0 1 2 3
    std::uint8_t rgba[64];
    dxt::DecodeDxt1Block(block, rgba);
    // Only the first row is compared. The index byte is read from its low bits up, giving 0, 1, 2,
    // 3: black, white, the midpoint (0 + 255) / 2 = 127, and the transparent entry whose alpha is
    // 0.
    EXPECT_EQ(std::vector<std::uint8_t>(rgba, rgba + 16),
              (std::vector<std::uint8_t>{0, 0, 0, 255, 255, 255, 255, 255, 127, 127, 127, 255, 0, 0, 0, 0}));
}

TEST(DxtCodec, ImageSizesCountStartedTiles) {
    struct Case {
        int w, h;
        std::size_t dxt1, dxt5;
    };
    // Sides round up to whole tiles: 8 x 9 needs 2 columns and 3 rows, so 6 tiles, which is 48
    // bytes as DXT1 and 96 as DXT5. A side of 0 has no tiles and takes no bytes.
    for (const Case& c : {Case{4, 4, 8, 16}, Case{1, 1, 8, 16}, Case{5, 4, 16, 32}, Case{8, 9, 48, 96}, Case{0, 4, 0, 0}}) {
        EXPECT_EQ(dxt::ImageBytes(c.w, c.h, false), c.dxt1) << c.w << "x" << c.h;
        EXPECT_EQ(dxt::ImageBytes(c.w, c.h, true), c.dxt5) << c.w << "x" << c.h;
    }
    // Spans shorter than the image are refused before anything is read or written.
    std::vector<std::uint8_t> rgba(8 * 9 * 4, 7), blocks(48, 9);
    // For 8 x 9 the DXT1 data must be 48 bytes, so 40 is too short. The next call passes all 48
    // but asks for DXT5, which needs 96, and the encoder gets 100 of the 288 source bytes.
    EXPECT_FALSE(dxt::DecodeImage(std::span(blocks).first(40), 8, 9, false, rgba));
    EXPECT_FALSE(dxt::DecodeImage(blocks, 8, 9, true, rgba));
    EXPECT_FALSE(dxt::EncodeImage(std::span(rgba).first(100), 8, 9, false, blocks));
    // The fill values 7 and 9 are still everywhere, which shows that a refused call did not write
    // part of its output before giving up.
    EXPECT_EQ(rgba, std::vector<std::uint8_t>(8 * 9 * 4, 7));
    EXPECT_EQ(blocks, std::vector<std::uint8_t>(48, 9));
    EXPECT_TRUE(dxt::DecodeImage(blocks, 8, 9, false, rgba));
}

// Against flat blocks (every tile its mean colour), the error that any block codec must beat.
TEST(DxtCodec, RealPicturesRoundTripFarBelowFlatBlocks) {
    for (const char* file : {"/fbx/textures/tiny_clouds.png", "/fbx/jeep1.jpg", "/fbx/textures/checkerboard_diffuse.png"}) {
        const auto picture = DecodeImage(ReadFile(fixtures + file));
        ASSERT_TRUE(picture) << file;
        const int w = picture->Width(), h = picture->Height();
        const std::vector<std::uint8_t> source(picture->Bytes().begin(), picture->Bytes().end());
        std::vector<std::uint8_t> flat(source.size());
        for (int by = 0; by < h; by += 4)
            for (int bx = 0; bx < w; bx += 4)
                for (int ch = 0; ch < 4; ++ch) {
                    // Tiles on the right and bottom edges may be cut off, so n counts the pixels
                    // really inside the picture. Adding n / 2 before dividing rounds to nearest: a
                    // sum of 10 over 4 pixels gives (10 + 2) / 4 = 3.
                    int sum = 0, n = 0;
                    for (int y = by; y < std::min(by + 4, h); ++y)
                        for (int x = bx; x < std::min(bx + 4, w); ++x, ++n) sum += source[static_cast<std::size_t>((y * w + x) * 4 + ch)];
                    for (int y = by; y < std::min(by + 4, h); ++y)
                        for (int x = bx; x < std::min(bx + 4, w); ++x)
                            flat[static_cast<std::size_t>((y * w + x) * 4 + ch)] = static_cast<std::uint8_t>((sum + n / 2) / n);
                }
        // Root mean square error over the colour channels only, which is why the divisor is three
        // quarters of the byte count. The sum is 64 bits wide because one sample can add 65025,
        // and some 33000 of those would overflow an int.
        auto rms = [&](const std::vector<std::uint8_t>& back) {
            long long squared = 0;
            for (std::size_t i = 0; i < source.size(); ++i)
                if (i % 4 != 3) squared += (source[i] - back[i]) * (source[i] - back[i]);
            return std::sqrt(static_cast<double>(squared) / static_cast<double>(source.size() / 4 * 3));
        };
        // Both formats face the same limit because alpha is left out of the error and the flat
        // picture is the common yardstick.
        for (const bool dxt5 : {false, true}) {
            std::vector<std::uint8_t> blocks(dxt::ImageBytes(w, h, dxt5)), back(source.size());
            dxt::EncodeImage(source, w, h, dxt5, blocks);
            dxt::DecodeImage(blocks, w, h, dxt5, back);
            // Many-hued noise (the clouds) sits far from any line through colour space.
            EXPECT_LT(rms(back), 0.65 * rms(flat)) << file << (dxt5 ? " DXT5" : " DXT1");
        }
    }
}

TEST(Texture2D, PixelsReadBackInEveryFormat) {
    struct Case {
        TextureFormat format;
        Color written;
        Color read;
        float tolerance;
    };
    const Color c{1, 0.5f, 0, 0.25f};
    // The byte formats round to nearest: 0.5 * 255 = 127.5 is stored as 128, and 0.25 * 255 =
    // 63.75 as 64. RGB24 and DXT1 have no place for the written alpha and read back 1. The wider
    // DXT tolerance leaves room for 5:6:5, where the nearest green to 0.5 is 32 / 63, about 0.508.
    const Case cases[] = {
        {TextureFormat::RGBA32, c, {1, 128 / 255.0f, 0, 64 / 255.0f}, 1e-6f},
        {TextureFormat::RGB24, c, {1, 128 / 255.0f, 0, 1}, 1e-6f},
        {TextureFormat::DXT1, c, {1, 0.5f, 0, 1}, 0.02f},
        {TextureFormat::DXT5, c, {1, 0.5f, 0, 0.25f}, 0.02f},
    };
    for (const auto& k : cases) {
        // Pixel (5, 6) lies in the second tile along both axes, so a mistake in finding the tile
        // or the place within it would show in the block formats.
        Texture2D t(8, 8, k.format, false);
        t.SetPixel(5, 6, k.written);
        const Color got = t.GetPixel(5, 6);
        EXPECT_NEAR(got.r, k.read.r, k.tolerance) << static_cast<int>(k.format);
        EXPECT_NEAR(got.g, k.read.g, k.tolerance) << static_cast<int>(k.format);
        EXPECT_NEAR(got.b, k.read.b, k.tolerance) << static_cast<int>(k.format);
        EXPECT_NEAR(got.a, k.read.a, k.tolerance) << static_cast<int>(k.format);
        // Outside the texture: writes are ignored, reads clamp to the edge.
        t.SetPixel(8, 0, Color::White());
        t.SetPixel(-1, 0, Color::White());
        // Column 100 clamps to 7, the last one. The read of (0, 0) below shows that the write at x
        // = -1 was dropped and not clamped onto the first pixel.
        EXPECT_EQ(t.GetPixel(100, 6), t.GetPixel(7, 6));
        EXPECT_EQ(t.GetPixel(0, 0).r, 0);
    }
}

TEST(Texture2D, StartsBlackAndTransparentWhereTheFormatHasAlpha) {
    struct Case {
        TextureFormat format;
        float alpha;
    };
    for (const Case& k : {Case{TextureFormat::RGBA32, 0}, Case{TextureFormat::RGB24, 1}, Case{TextureFormat::DXT1, 1},
                          Case{TextureFormat::DXT5, 0}}) {
        Texture2D t(4, 4, k.format);
        EXPECT_EQ(t.GetPixel(2, 2), (Color{0, 0, 0, k.alpha})) << static_cast<int>(k.format);
        // The pixels buffer holds four bytes per pixel in every format here, so 4 x 4 gives 64
        // even for RGB24 and for the compressed formats.
        EXPECT_EQ(t.pixels.size(), 64u);
    }
}

TEST(Texture2D, SetPixelsNeedsTheLevelsPixelCount) {
    Texture2D t(2, 2, TextureFormat::RGBA32, true);
    const std::vector<Color> three(3, Color::White());
    // Level 0 of a 2 x 2 texture takes exactly four colours. Three are refused as a whole, so the
    // pixels that could have been filled stay transparent black.
    EXPECT_FALSE(t.SetPixels(three));
    EXPECT_EQ(t.GetPixel(0, 0), (Color{0, 0, 0, 0}));
    const std::vector<Color> four = {{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}, {1, 1, 1, 1}};
    ASSERT_TRUE(t.SetPixels(four));
    EXPECT_EQ(t.GetPixels(), four);
    EXPECT_EQ(t.GetPixel(1, 0), (Color{0, 1, 0, 1}));  // index y * width + x, bottom row first
    EXPECT_EQ(t.GetPixel(0, 1), (Color{0, 0, 1, 1}));
    EXPECT_FALSE(t.SetPixels(std::vector<Color>(1), 5));  // no such level
    EXPECT_TRUE(t.GetPixels(5).empty());
}

TEST(Texture2D, ApplyRefreshesThePixelsAndBuildsTheMipChain) {
    Texture2D t(4, 2, TextureFormat::RGBA32, true);
    ASSERT_EQ(t.MipmapCount(), 3);
    // Each level halves both sides and a side never drops below 1: 4 x 2, then 2 x 1, then 1 x 1.
    // The last step halves only the width.
    EXPECT_EQ(t.MipWidth(1), 2);
    EXPECT_EQ(t.MipHeight(1), 1);
    EXPECT_EQ(t.MipWidth(2), 1);
    EXPECT_EQ(t.MipHeight(2), 1);
    // Left half white, right half black.
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x) t.SetPixel(x, y, x < 2 ? Color::White() : Color{0, 0, 0, 1});
    EXPECT_EQ(t.pixels[0], 0) << "pixels change only on Apply";
    t.Apply();
    EXPECT_EQ(t.pixels[0], 255);
    // Each pixel of level 1 averages a 2 x 2 group of level 0. The colour edge lies between two
    // groups, so both results are pure.
    EXPECT_EQ(t.GetPixel(0, 0, 1), Color::White());
    EXPECT_EQ(t.GetPixel(1, 0, 1), (Color{0, 0, 0, 1}));
    // The mean of 255 and 0 is 127.5, stored as 127 or 128. Both are within 0.002 of one half, so
    // the tolerance accepts either rounding.
    EXPECT_NEAR(t.GetPixel(0, 0, 2).r, 0.5f, 0.003f);

    // This blackens one of the four pixels under level 1's first pixel. A rebuilt chain would read
    // 0.75 there, so white below proves that the smaller levels were left alone.
    t.SetPixel(0, 0, Color{0, 0, 0, 1});
    t.Apply(false);
    EXPECT_EQ(t.pixels[0], 0);
    EXPECT_EQ(t.GetPixel(0, 0, 1), Color::White()) << "Apply(false) keeps the smaller levels";
}

TEST(Texture2D, MipCounts) {
    struct Case {
        int w, h, count;
    };
    // The longer side decides the count: 300 goes 150, 75, 37, 18, 9, 4, 2, 1, which makes 9
    // levels whatever the other side is.
    for (const Case& c : {Case{1, 1, 1}, Case{2, 2, 2}, Case{256, 256, 9}, Case{300, 20, 9}, Case{1, 1024, 11}}) {
        EXPECT_EQ(MipCountFor(c.w, c.h), c.count) << c.w << "x" << c.h;
        EXPECT_EQ(Texture2D(c.w, c.h, TextureFormat::RGB24, true).MipmapCount(), c.count);
        EXPECT_EQ(Texture2D(c.w, c.h, TextureFormat::RGB24, false).MipmapCount(), 1);
    }
}

TEST(Texture2D, SizesOutsideTheLimitsGiveAnEmptyTexture) {
    // Zero, negative and one past maxSide must all end in the same empty state, on which reading,
    // writing and Apply still work: a read gives the default colour.
    for (const auto& [w, h] : {std::pair{0, 4}, std::pair{-3, 4}, std::pair{4, Texture2D::maxSide + 1}}) {
        Texture2D t(w, h, TextureFormat::RGBA32);
        EXPECT_EQ(t.width, 0);
        EXPECT_EQ(t.MipmapCount(), 0);
        EXPECT_TRUE(t.pixels.empty());
        EXPECT_EQ(t.GetPixel(0, 0), Color());
        t.SetPixel(0, 0, Color::White());  // ignored, no crash
        t.Apply();
    }
}

TEST(Texture2D, CompressKeepsThePicture) {
    struct Case {
        TextureFormat from, to;
    };
    for (const Case& c : {Case{TextureFormat::RGB24, TextureFormat::DXT1}, Case{TextureFormat::RGBA32, TextureFormat::DXT5},
                          Case{TextureFormat::DXT1, TextureFormat::DXT1}}) {
        Texture2D t(8, 8, c.from, true);
        // The colour changes at y = 4, a tile border, so each tile of level 0 is solid. Pure red
        // and blue are exact in 5:6:5, which allows the comparisons below to be exact.
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) t.SetPixel(x, y, y < 4 ? Color{1, 0, 0, 1} : Color{0, 0, 1, 1});
        t.Apply();
        t.Compress();
        EXPECT_EQ(t.Format(), c.to);
        EXPECT_EQ(t.MipmapCount(), 4);
        // Level 0 has four tiles, 32 bytes in DXT1. The 4 x 4, 2 x 2 and 1 x 1 levels take one
        // tile of 8 bytes each, so the total is 56, or 112 in DXT5.
        EXPECT_EQ(t.GetRawTextureData().size(), 32 * (c.to == TextureFormat::DXT5 ? 2u : 1u) + 3 * 8 * (c.to == TextureFormat::DXT5 ? 2u : 1u));
        EXPECT_EQ(t.GetPixel(3, 1), (Color{1, 0, 0, 1}));
        EXPECT_EQ(t.GetPixel(3, 6), (Color{0, 0, 1, 1}));
        // Byte 206 is the blue channel of pixel (3, 6): after Compress the pixels buffer still
        // holds decoded RGBA and not blocks.
        EXPECT_EQ(t.pixels[4 * (6 * 8 + 3) + 2], 255);
    }
}

TEST(Texture2D, RawDataLoadsWholeAndRefusesShortData) {
    // A 4 x 4 DXT1 level: one block of solid red (c0 = c1 = 0xF800).
    Texture2D t(4, 4, TextureFormat::DXT1, false);
    // Colours are stored low byte first, so 0xF800 is written as 00 F8. Equal end points select
    // the three-colour mode, but all indices are 0, so every pixel takes c0 and is opaque.
    const std::vector<std::uint8_t> red = {0x00, 0xF8, 0x00, 0xF8, 0, 0, 0, 0};
    // One byte short of the 8 that the level needs. The texture must keep its starting opaque
    // black, not a partly loaded block.
    EXPECT_FALSE(t.LoadRawTextureData(std::span(red).first(7)));
    EXPECT_EQ(t.GetPixel(1, 1), (Color{0, 0, 0, 1}));
    std::vector<std::uint8_t> longer = red;
    longer.resize(40, 0xAB);  // further data past the level is not read
    ASSERT_TRUE(t.LoadRawTextureData(longer));
    EXPECT_EQ(t.GetPixel(1, 1), (Color{1, 0, 0, 1}));
    EXPECT_EQ(t.GetRawTextureData(), red);
}

TEST(Texture2D, LoadImageDecodesRealFilesAndTakesTheirSize) {
    struct Case {
        std::string file;
        TextureFormat format;
    };
    for (const Case& c : {Case{"/fbx/textures/checkerboard_diffuse.png", TextureFormat::RGBA32},
                          Case{"/fbx/jeep1.jpg", TextureFormat::RGB24}}) {
        const auto bytes = ReadFile(fixtures + c.file);
        const auto picture = DecodeImage(bytes);
        ASSERT_TRUE(picture) << c.file;
        // The 32 x 32 size is only a placeholder that LoadImage replaces with the picture's. The
        // format chosen here and the presence of a mip chain must survive the load.
        Texture2D t(32, 32, c.format, true);
        ASSERT_TRUE(t.LoadImage(bytes)) << c.file;
        EXPECT_EQ(t.width, picture->Width());
        EXPECT_EQ(t.height, picture->Height());
        EXPECT_EQ(t.Format(), c.format);
        EXPECT_EQ(t.MipmapCount(), MipCountFor(t.width, t.height));
        // A point off both diagonals on the last row: swapped axes or a flipped picture would
        // normally read a different pixel. Picture and texture number their rows the same way, so
        // the coordinates are used unchanged.
        const Rgba p = picture->At(picture->Width() / 3, picture->Height() - 1);
        const Color got = t.GetPixel(picture->Width() / 3, picture->Height() - 1);
        EXPECT_NEAR(got.r * 255, p.r, 0.5);
        EXPECT_NEAR(got.g * 255, p.g, 0.5);
        EXPECT_NEAR(got.b * 255, p.b, 0.5);
        EXPECT_EQ(std::vector<std::uint8_t>(t.pixels.begin(), t.pixels.begin() + 3),
                  std::vector<std::uint8_t>(picture->Bytes().begin(), picture->Bytes().begin() + 3));
    }
}

TEST(Texture2D, LoadImageRefusesBytesThatDoNotDecode) {
    auto png = ReadFile(fixtures + "/fbx/textures/checkerboard_diffuse.png");
    // Half of a real PNG keeps a valid beginning, so the failure comes only once decoding is under
    // way. Even then the old texture must stay whole, with its six levels from 32 down to 1.
    png.resize(png.size() / 2);
    for (const auto& bytes : {std::vector<std::uint8_t>{}, std::vector<std::uint8_t>{'G', 'I', 'F', '8'}, png}) {
        Texture2D t(32, 32, TextureFormat::RGBA32, true);
        EXPECT_FALSE(t.LoadImage(bytes));
        EXPECT_EQ(t.width, 32);
        EXPECT_EQ(t.MipmapCount(), 6);
    }
}
