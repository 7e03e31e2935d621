/*
 * Tests the PNG and JPEG codecs with round trips, with pictures whose corner values are known in
 * advance, and with damaged input that must give no picture. The rule behind many of the checks is
 * that row 0 of a Picture is the bottom row, while the files start at the top. A round trip cannot
 * see a flip that encoder and decoder both make, so the decoders are first checked against other
 * sources, and the 16-bit encoder is read back through libpng directly.
 */
#include <gtest/gtest.h>
#include <png.h>
#include <turbojpeg.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>

#include "platform/media/ImageCodec.h"

namespace kelvo {
namespace {

const std::string fixtures = KELVO_FIXTURES_DIR;

// A file that cannot be opened gives an empty vector, so a missing fixture shows up as a failed
// decode or size check in the calling test.
std::vector<uint8_t> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A smooth picture with a different colour and alpha at every pixel (sides up to 64).
Picture Gradient(int width, int height) {
    // At the far corner of a 64 x 64 picture, x + y is 126, which gives blue 252 and alpha 129.
    // From a sum of 128 on, blue would wrap round to 0.
    Picture picture(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            picture.At(x, y) = {static_cast<uint8_t>(x * 255 / width), static_cast<uint8_t>(y * 255 / height),
                                static_cast<uint8_t>((x + y) * 2), static_cast<uint8_t>(255 - x - y)};
    return picture;
}

// Reads a 16-bit greyscale PNG with libpng's own low-level reader: rows top first, as in the file.
std::vector<uint16_t> ReadGray16TopFirst(const std::vector<uint8_t>& png, int* width, int* height) {
    png_image image{};
    // libpng refuses the image unless the version is filled in first.
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, png.data(), png.size())) return {};
    *width = static_cast<int>(image.width);
    *height = static_cast<int>(image.height);
    // The linear format keeps 16 bits per sample; an 8-bit one could not tell 0 from 1. It must be
    // set before the buffer is sized, because PNG_IMAGE_SIZE depends on it.
    image.format = PNG_FORMAT_LINEAR_Y;
    // The size is in bytes and a sample takes two: 3 x 2 pixels are 12 bytes, so 6 samples.
    std::vector<uint16_t> samples(PNG_IMAGE_SIZE(image) / 2);
    // A row stride of 0 means tightly packed rows, top row first.
    if (!png_image_finish_read(&image, nullptr, samples.data(), 0, nullptr)) return {};
    return samples;
}

TEST(ImageCodec, PngRoundTripIsExact) {
    // Alpha runs from 255 down to 197 here, so the exact comparison covers transparency too.
    const Picture picture = Gradient(37, 23);
    const auto png = EncodePng(picture);
    ASSERT_FALSE(png.empty());
    const auto decoded = DecodeImage(png);
    ASSERT_TRUE(decoded);
    EXPECT_TRUE(*decoded == picture);
}

TEST(ImageCodec, JpegRoundTripStaysCloseAndIsOpaque) {
    Picture picture = Gradient(64, 48);
    const auto jpeg = EncodeJpeg(picture, 95);
    ASSERT_FALSE(jpeg.empty());
    // A lower quality must give fewer bytes, which shows that the quality argument has an effect.
    EXPECT_LT(EncodeJpeg(picture, 10).size(), jpeg.size());
    const auto decoded = DecodeImage(jpeg);
    ASSERT_TRUE(decoded);
    ASSERT_EQ(decoded->Width(), 64);
    ASSERT_EQ(decoded->Height(), 48);
    int worst = 0;
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x) {
            const Rgba a = picture.At(x, y), b = decoded->At(x, y);
            // Alpha stays out of the difference: JPEG has none, so source values down to 145 come
            // back as 255.
            worst = std::max({worst, std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)});
            ASSERT_EQ(b.a, 255);
        }
    EXPECT_LE(worst, 16);
}

// Files store the top row first; pictures keep it last. Checked against files the codecs did
// not write through our encoders.
TEST(ImageCodec, DecodedTopLeftPixelIsAtZeroHeightMinusOne) {
    // tiny_clouds.png, 32 x 32 RGB: corner values read from the file's own rows.
    const auto clouds = DecodeImage(ReadFile(fixtures + "/fbx/textures/tiny_clouds.png"));
    ASSERT_TRUE(clouds);
    ASSERT_EQ(clouds->Width(), 32);
    ASSERT_EQ(clouds->Height(), 32);
    EXPECT_EQ(clouds->At(0, 31), (Rgba{184, 48, 110, 255}));   // top-left
    EXPECT_EQ(clouds->At(31, 31), (Rgba{199, 86, 233, 255}));  // top-right
    EXPECT_EQ(clouds->At(0, 0), (Rgba{193, 97, 15, 255}));     // bottom-left
    EXPECT_EQ(clouds->At(31, 0), (Rgba{211, 21, 242, 255}));   // bottom-right

    // A JPEG written top row first, red on top and blue below.
    constexpr int w = 32, h = 32;
    // The buffer starts as zeros, so green stays 0 and only red and blue are written.
    std::vector<uint8_t> topFirst(w * h * 3);
    for (int row = 0; row < h; ++row)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = &topFirst[static_cast<size_t>((row * w + x) * 3)];
            p[0] = row < h / 2 ? 255 : 0;
            p[2] = row < h / 2 ? 0 : 255;
        }
    tjhandle handle = tjInitCompress();
    unsigned char* jpeg = nullptr;
    unsigned long size = 0;
    // Pitch 0 means packed rows, and flags 0 means the first row is the top one. Unsubsampled
    // colour (4:4:4) keeps red and blue from mixing at the border. With a null pointer and size 0,
    // TurboJPEG allocates the output itself, hence tjFree.
    ASSERT_EQ(tjCompress2(handle, topFirst.data(), w, 0, h, TJPF_RGB, &jpeg, &size, TJSAMP_444, 95, 0), 0);
    // The span points into TurboJPEG's buffer, so decoding has to come before tjFree.
    const auto decoded = DecodeJpeg({jpeg, size});
    tjFree(jpeg);
    tjDestroy(handle);
    ASSERT_TRUE(decoded);
    EXPECT_GT(decoded->At(0, h - 1).r, 200);
    EXPECT_LT(decoded->At(0, h - 1).b, 50);
    EXPECT_GT(decoded->At(0, 0).b, 200);
    EXPECT_LT(decoded->At(0, 0).r, 50);
}

TEST(ImageCodec, EncodersKeepOrientation) {
    Picture picture(16, 16, {0, 0, 255, 255});
    // With a single red quarter, a mirroring in either direction or a half turn takes the red away
    // from the top-left corner. Two equal halves would hide one of the mirrorings.
    for (int y = 8; y < 16; ++y)
        for (int x = 0; x < 8; ++x) picture.At(x, y) = {255, 0, 0, 255};  // top-left quarter red
    for (const auto& encoded : {EncodePng(picture), EncodeJpeg(picture, 90)}) {
        const auto decoded = DecodeImage(encoded);
        ASSERT_TRUE(decoded);
        EXPECT_GT(decoded->At(0, 15).r, 200);
        EXPECT_LT(decoded->At(0, 15).b, 50);
        EXPECT_LT(decoded->At(15, 0).r, 50);
    }
}

TEST(ImageCodec, RealFixturesDecode) {
    const auto checkerboard = DecodeImage(ReadFile(fixtures + "/fbx/textures/checkerboard_diffuse.png"));
    ASSERT_TRUE(checkerboard);
    EXPECT_EQ(checkerboard->Width(), 128);
    EXPECT_EQ(checkerboard->Height(), 128);
    // The two top corners differ, so a left-right mirroring would fail here as well.
    EXPECT_EQ(checkerboard->At(0, 127), (Rgba{124, 81, 81, 255}));
    EXPECT_EQ(checkerboard->At(127, 127), (Rgba{61, 40, 40, 255}));

    const auto jeep = DecodeImage(ReadFile(fixtures + "/fbx/jeep1.jpg"));  // progressive
    ASSERT_TRUE(jeep);
    EXPECT_EQ(jeep->Width(), 512);
    EXPECT_EQ(jeep->Height(), 512);
}

TEST(ImageCodec, EveryTruncationFails) {
    const auto jeep = ReadFile(fixtures + "/fbx/jeep1.jpg");
    const auto clouds = ReadFile(fixtures + "/fbx/textures/tiny_clouds.png");
    // The step sets how many lengths are tried: each one for the small encoded files, every 997th
    // for the large JPEG. The 12 bytes of IEND are its length, type and checksum, 4 bytes each.
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
        size_t step;
        size_t keepAtEnd;  // a PNG without only its closing IEND chunk still holds the whole picture
    } cases[] = {
        {"encoded jpeg", EncodeJpeg(Gradient(24, 16), 80), 1, 0},
        {"encoded png", EncodePng(Gradient(24, 16)), 1, 12},
        {"jeep1.jpg", jeep, 997, 0},
        {"tiny_clouds.png", clouds, 7, 12},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // An empty file would skip the loop below and pass without testing anything. Decoding the
        // whole file first shows that a later failure comes from the cut.
        ASSERT_GT(c.bytes.size(), 100u);
        ASSERT_TRUE(DecodeImage(c.bytes));
        // The longest cut tried at step 1 is one byte short of the limit: for a 1000-byte PNG that
        // is 987 bytes, which already cuts into the chunk before IEND.
        for (size_t length = 0; length + c.keepAtEnd < c.bytes.size(); length += c.step)
            ASSERT_FALSE(DecodeImage(std::span(c.bytes).first(length))) << length;
    }
}

TEST(ImageCodec, GarbageAndOversizedPicturesFail) {
    // The fixed seed gives the same noise on each run, so a failure can be repeated.
    std::mt19937 random(7);
    std::vector<uint8_t> noise(4096);
    for (auto& b : noise) b = static_cast<uint8_t>(random());
    auto jpegNoise = noise;
    // Real opening bytes in front of noise, so refusing these takes more than a look at the
    // signature.
    jpegNoise[0] = 0xFF, jpegNoise[1] = 0xD8, jpegNoise[2] = 0xFF;
    auto pngNoise = noise;
    const uint8_t pngSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::copy(std::begin(pngSignature), std::end(pngSignature), pngNoise.begin());

    // A valid JPEG whose frame header claims a huge size (JPEG headers carry no checksum).
    const auto claimSize = [](std::vector<uint8_t> jpeg, uint16_t width, uint16_t height) {
        // The bound keeps i + 8, the last byte written, inside the data. Sizes are stored high
        // byte first: 60000 is 0xEA60, written as EA then 60.
        for (size_t i = 0; i + 9 < jpeg.size(); ++i)
            if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xC0) {  // SOF0: length(2) precision(1) height width
                jpeg[i + 5] = static_cast<uint8_t>(height >> 8), jpeg[i + 6] = static_cast<uint8_t>(height);
                jpeg[i + 7] = static_cast<uint8_t>(width >> 8), jpeg[i + 8] = static_cast<uint8_t>(width);
                break;
            }
        return jpeg;
    };
    const auto small = EncodeJpeg(Gradient(16, 16), 80);

    // The first claim has one very long side but just 960,000 pixels; the second comes to 400
    // million pixels, or 1.6 GB at four bytes each.
    const std::vector<uint8_t> cases[] = {
        {}, noise, jpegNoise, pngNoise, claimSize(small, 60000, 16), claimSize(small, 20000, 20000),
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        EXPECT_FALSE(DecodeImage(cases[i]));
        EXPECT_FALSE(DecodeJpeg(cases[i]));
        EXPECT_FALSE(DecodePng(cases[i]));
    }
    EXPECT_TRUE(EncodePng(Picture()).empty());
    EXPECT_TRUE(EncodeJpeg(Picture(), 90).empty());
}

TEST(ImageCodec, Png16GrayKeepsSamplesAndOrientation) {
    // Bottom row first: 0, 1, 65535 / top row 256, 0x1234, 0xABCD.
    const uint16_t samples[] = {0, 1, 65535, 256, 0x1234, 0xABCD};
    const auto png = EncodePng16Gray(3, 2, samples);
    // Guards the two reads below. Bit depth is at offset 24: signature 8, chunk length 4, chunk
    // type 4, width 4, height 4.
    ASSERT_GT(png.size(), 26u);
    EXPECT_EQ(png[24], 16);  // IHDR bit depth
    EXPECT_EQ(png[25], 0);   // IHDR colour type: greyscale
    int width = 0, height = 0;
    const auto topFirst = ReadGray16TopFirst(png, &width, &height);
    EXPECT_EQ(width, 3);
    EXPECT_EQ(height, 2);
    EXPECT_EQ(topFirst, (std::vector<uint16_t>{256, 0x1234, 0xABCD, 0, 1, 65535}));
    EXPECT_TRUE(EncodePng16Gray(0, 2, samples).empty());
}

}  // namespace
}  // namespace kelvo
