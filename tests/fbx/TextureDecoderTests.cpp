// The texture decoders: the choice by file name, TGA and DDS headers (short and lying ones
// included), normal-map repacking, and the real TGA of the duck fixture.
#include <gtest/gtest.h>

#include <cstdint>
#include <string_view>
#include <vector>

#include "fbx/engine/TextureDecoders.h"
#include "platform/media/ImageCodec.h"
#include "platform/os/Files.h"

using namespace Brenn::Quill;
using Bytes = std::vector<std::uint8_t>;

namespace {

// Image type 2 holds plain pixels, 10 run-length packets.
Bytes Tga(int width, int height, int depth, const Bytes& pixels, std::uint8_t type = 2) {
    Bytes file(18, 0);
    file[2] = type;
    file[12] = static_cast<std::uint8_t>(width), file[13] = static_cast<std::uint8_t>(width >> 8);
    file[14] = static_cast<std::uint8_t>(height), file[15] = static_cast<std::uint8_t>(height >> 8);
    file[16] = static_cast<std::uint8_t>(depth);
    for (std::uint8_t byte : pixels) file.push_back(byte);
    return file;
}

// A DDS of DXT blocks as the engine stores them, with the header fields the decoder reads.
Bytes Dds(const kelvo::Texture2D& blocks, char fourCcLast, int headerSize = 124) {
    Bytes file(128, 0);
    file[0] = 'D', file[1] = 'D', file[2] = 'S', file[3] = ' ';
    file[4] = static_cast<std::uint8_t>(headerSize);
    file[12] = static_cast<std::uint8_t>(blocks.height), file[13] = static_cast<std::uint8_t>(blocks.height >> 8);
    file[16] = static_cast<std::uint8_t>(blocks.width), file[17] = static_cast<std::uint8_t>(blocks.width >> 8);
    file[84] = 'D', file[85] = 'X', file[86] = 'T', file[87] = static_cast<std::uint8_t>(fourCcLast);
    Bytes data = blocks.GetRawTextureData();
    file.insert(file.end(), data.begin(), data.end());
    return file;
}

// 8 x 8 DXT blocks: the top block row (last in engine order) red, the bottom one blue.
kelvo::Texture2D Blocks(kelvo::TextureFormat format) {
    kelvo::Texture2D texture(8, 8, format, false);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) texture.SetPixel(x, y, y >= 4 ? kelvo::Color{1, 0, 0, 1} : kelvo::Color{0, 0, 1, 1});
    return texture;
}

}  // namespace

TEST(TextureDecoders, ChoiceByName) {
    struct Case {
        const char* name;
        ImageDecoder decoder;
    };
    const Case cases[] = {
        {"wood.dds", ImageDecoder::DDS},  {"WOOD.DDS", ImageDecoder::DDS},   {"a.tga", ImageDecoder::TGA},
        {"photo.jpg", ImageDecoder::JPEG}, {"photo.jpeg", ImageDecoder::JPEG}, {"PHOTOJPEG", ImageDecoder::JPEG},
        {"a.png", ImageDecoder::PNG},     {"photo.gif", ImageDecoder::Default}, {"png", ImageDecoder::Default},
        {"x.dds.png", ImageDecoder::DDS},
    };
    for (const Case& c : cases) EXPECT_EQ(ChooseDecoder(c.name), c.decoder) << c.name;
}

// 24 bits: blue, green, red per pixel, bottom row first; 32 bits adds alpha.
TEST(TextureDecoders, TgaPixels) {
    TgaImage rgb = DecodeTga(Tga(2, 1, 24, {10, 20, 30, 40, 50, 60}));
    ASSERT_TRUE(rgb.texture);
    EXPECT_EQ(rgb.texture->Format(), kelvo::TextureFormat::RGB24);
    EXPECT_EQ(rgb.texture->GetPixelsRgba8(), (Bytes{30, 20, 10, 255, 60, 50, 40, 255}));
    EXPECT_GT(rgb.texture->MipmapCount(), 1);
    TgaImage rgba = DecodeTga(Tga(1, 2, 32, {1, 2, 3, 4, 5, 6, 7, 8}));
    ASSERT_TRUE(rgba.texture);
    EXPECT_EQ(rgba.texture->Format(), kelvo::TextureFormat::RGBA32);
    EXPECT_EQ(rgba.texture->GetPixelsRgba8(), (Bytes{3, 2, 1, 4, 7, 6, 5, 8}));
}

// The header's image ID and colour map come before the pixels; the descriptor's origin bits put
// the first pixel at the top or on the right.
TEST(TextureDecoders, TgaHeaderFieldsPlaceThePixels) {
    const Bytes pixels = {1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4};  // 2 x 2, in file order
    struct Case {
        const char* what;
        std::uint8_t idLength, mapType, mapEntryBits, descriptor;
        std::uint16_t mapLength;
        Bytes reds;  // the texture's red channel, bottom row first
    } cases[] = {
        {"plain", 0, 0, 0, 0x00, 0, {1, 2, 3, 4}},
        {"image ID", 5, 0, 0, 0x00, 0, {1, 2, 3, 4}},
        {"unused colour map", 0, 1, 24, 0x00, 3, {1, 2, 3, 4}},
        {"ID and 15-bit map", 2, 1, 15, 0x00, 4, {1, 2, 3, 4}},
        {"top left first", 0, 0, 0, 0x20, 0, {3, 4, 1, 2}},
        {"bottom right first", 0, 0, 0, 0x10, 0, {2, 1, 4, 3}},
        {"top right first", 0, 0, 0, 0x30, 0, {4, 3, 2, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes file = Tga(2, 2, 24, {});
        file[0] = c.idLength;
        file[1] = c.mapType;
        file[5] = static_cast<std::uint8_t>(c.mapLength), file[6] = static_cast<std::uint8_t>(c.mapLength >> 8);
        file[7] = c.mapEntryBits;
        file[17] = c.descriptor;
        file.insert(file.end(), c.idLength + c.mapLength * ((c.mapEntryBits + 7) / 8), 0xEE);
        file.insert(file.end(), pixels.begin(), pixels.end());
        TgaImage image = DecodeTga(file);
        ASSERT_TRUE(image.texture);
        const Bytes rgba = image.texture->GetPixelsRgba8();
        Bytes reds;
        for (std::size_t k = 0; k < rgba.size(); k += 4) reds.push_back(rgba[k]);
        EXPECT_EQ(reds, c.reds);
    }
    // An ID or colour map longer than the file is damage, not pixels.
    Bytes cut = Tga(1, 1, 24, {1, 2, 3});
    cut[0] = 200;
    EXPECT_EQ(DecodeTga(cut).refusal, TgaDamagedWarning);
}

// Run-length packets: 0x82 repeats the next pixel three times, 0x01 copies two pixels as they
// are; a run may go on past the end of a row, and past the last pixel (the rest is dropped).
TEST(TextureDecoders, TgaRunLengthPixels) {
    struct Case {
        int width, height, depth;
        Bytes packets, rgba;
    } cases[] = {
        {5, 1, 24, {0x82, 1, 2, 3, 0x01, 4, 5, 6, 7, 8, 9},
         {3, 2, 1, 255, 3, 2, 1, 255, 3, 2, 1, 255, 6, 5, 4, 255, 9, 8, 7, 255}},
        {2, 2, 32, {0x80, 1, 2, 3, 4, 0x81, 5, 6, 7, 8, 0x00, 9, 10, 11, 12},
         {3, 2, 1, 4, 7, 6, 5, 8, 7, 6, 5, 8, 11, 10, 9, 12}},
        {2, 1, 24, {0x85, 1, 2, 3}, {3, 2, 1, 255, 3, 2, 1, 255}},
        {1, 1, 24, {0x02, 1, 2, 3}, {3, 2, 1, 255}},
    };
    for (const Case& c : cases) {
        TgaImage image = DecodeTga(Tga(c.width, c.height, c.depth, c.packets, 10));
        ASSERT_TRUE(image.texture) << c.packets.size();
        EXPECT_EQ(image.texture->GetPixelsRgba8(), c.rgba) << c.packets.size();
    }
}

// Short files, other depths and sizes the pixel bytes or packets do not cover are refused, never
// read past, each with the line that says why.
TEST(TextureDecoders, TgaRefusals) {
    Bytes headerOnly = Tga(2, 2, 24, {});
    headerOnly.resize(17);
    struct Case {
        Bytes file;
        std::string_view refusal;
    } cases[] = {
        {{}, TgaDamagedWarning},
        {headerOnly, TgaDamagedWarning},
        {Tga(2, 1, 16, {1, 2, 3, 4}), TgaWarning},
        {Tga(2, 1, 8, {1, 2}), TgaWarning},
        {Tga(2, 1, 16, {0x81, 1, 2}, 10), TgaWarning},
        {Tga(2, 2, 24, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}), TgaDamagedWarning},  // one byte short
        {Tga(65535, 65535, 32, {1, 2, 3, 4}), TgaDamagedWarning},                   // a lying size
        {Tga(0, 4, 24, {}), TgaDamagedWarning},
        {Tga(3, 1, 24, {0x81, 1, 2, 3}, 10), TgaDamagedWarning},        // packets end a pixel early
        {Tga(2, 1, 24, {0x81, 1, 2}, 10), TgaDamagedWarning},           // a run's pixel cut short
        {Tga(2, 1, 24, {0x01, 1, 2, 3, 4, 5}, 10), TgaDamagedWarning},  // raw pixels cut short
    };
    for (const Case& c : cases) {
        TgaImage image = DecodeTga(c.file);
        EXPECT_FALSE(image.texture) << c.file.size();
        EXPECT_EQ(image.refusal, c.refusal) << c.file.size();
    }
}

TEST(TextureDecoders, DuckFixture) {
    auto bytes = kelvo::Files::ReadBytes(std::string(QUILL_FIXTURES) + "/duckCM.tga");
    ASSERT_TRUE(bytes);
    TgaImage image = DecodeTga(*bytes);
    ASSERT_TRUE(image.texture);
    EXPECT_EQ(image.depth, 24);
    EXPECT_EQ(image.texture->width, 512);
    EXPECT_EQ(image.texture->height, 512);
    // The first pixel of the file is the bottom-left one.
    const std::uint8_t* p = bytes->data() + 18;
    EXPECT_EQ(image.texture->GetPixelsRgba8()[0], p[2]);
    EXPECT_EQ(image.texture->GetPixelsRgba8()[2], p[0]);
}

// Byte 87 "5" is DXT5, any other value DXT1; the file's top row becomes the texture's top row
// (the last in bottom-first order).
TEST(TextureDecoders, DdsFormatsAndFlip) {
    struct Case {
        kelvo::TextureFormat format;
        char last;
        bool dxt5;
    };
    const Case cases[] = {{kelvo::TextureFormat::DXT5, '5', true},
                          {kelvo::TextureFormat::DXT1, '1', false},
                          {kelvo::TextureFormat::DXT1, '3', false}};
    for (const Case& c : cases) {
        DdsImage image = DecodeDds(Dds(Blocks(c.format), c.last));
        ASSERT_TRUE(image.texture) << c.last;
        EXPECT_EQ(image.dxt5, c.dxt5);
        EXPECT_EQ(image.texture->Format(), kelvo::TextureFormat::RGBA32);
        EXPECT_EQ(image.texture->width, 8);
        EXPECT_EQ(image.texture->height, 8);
        // The file's first rows (blue) are the top of the picture: they land in the last rows.
        EXPECT_GT(image.texture->GetPixel(0, 0).r, 0.9f);
        EXPECT_LT(image.texture->GetPixel(0, 7).r, 0.1f);
        EXPECT_GT(image.texture->GetPixel(0, 7).b, 0.9f);
    }
}

TEST(TextureDecoders, DdsRefusals) {
    const Bytes good = Dds(Blocks(kelvo::TextureFormat::DXT5), '5');
    Bytes truncatedHeader(good.begin(), good.begin() + 100);
    Bytes truncatedData(good.begin(), good.end() - 1);
    Bytes lyingSize = good;
    lyingSize[16] = 0, lyingSize[17] = 1;  // 256 wide: far more blocks than the file holds
    Bytes huge = good;
    huge[12] = huge[13] = huge[16] = huge[17] = 0xff;
    Bytes zero = good;
    zero[16] = zero[17] = 0;
    const Bytes cases[] = {{}, truncatedHeader, Dds(Blocks(kelvo::TextureFormat::DXT5), '5', 123), truncatedData,
                           lyingSize, huge, zero};
    ASSERT_TRUE(DecodeDds(good).texture);
    for (const Bytes& file : cases) EXPECT_FALSE(DecodeDds(file).texture) << file.size();
}

// Normal maps: red, green and blue take green, alpha takes red; from a JPEG (RGB) the alpha is 0.
TEST(TextureDecoders, NormalMapRepacking) {
    kelvo::Texture2D source(1, 1, kelvo::TextureFormat::RGBA32, false);
    source.SetPixelsRgba8(Bytes{51, 179, 26, 255});  // 0.2, 0.7, 0.1, 1
    auto fromPng = RepackNormalMap(source, false);
    EXPECT_EQ(fromPng->Format(), kelvo::TextureFormat::RGBA32);
    EXPECT_EQ(fromPng->GetPixelsRgba8(), (Bytes{179, 179, 179, 51}));
    auto fromJpeg = RepackNormalMap(source, true);
    EXPECT_EQ(fromJpeg->Format(), kelvo::TextureFormat::RGB24);
    const kelvo::Color c = fromJpeg->GetPixel(0, 0);
    EXPECT_NEAR(c.r, 0.7f, 0.01f);
    EXPECT_NEAR(c.g, 0.7f, 0.01f);
}

TEST(TextureDecoders, CodecPictures) {
    kelvo::Picture picture(3, 2, {10, 20, 30, 255});
    auto png = DecodeWithCodec(kelvo::EncodePng(picture), kelvo::TextureFormat::RGBA32);
    ASSERT_TRUE(png);
    EXPECT_EQ(png->width, 3);
    EXPECT_EQ(png->height, 2);
    EXPECT_EQ(png->Format(), kelvo::TextureFormat::RGBA32);
    auto jpeg = DecodeWithCodec(kelvo::EncodeJpeg(picture, 90), kelvo::TextureFormat::RGB24);
    ASSERT_TRUE(jpeg);
    EXPECT_EQ(jpeg->Format(), kelvo::TextureFormat::RGB24);
    EXPECT_FALSE(DecodeWithCodec(Bytes{1, 2, 3}, kelvo::TextureFormat::RGBA32));
}
