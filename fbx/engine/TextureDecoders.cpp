/*
 * Turns the bytes of picture files into textures and rearranges the channels of normal maps.
 * ChooseDecoder only names a decoder; nothing here calls the one it names, so that step is left to
 * the caller. The DDS and TGA paths check the header before any pixel is read, then build a
 * bottom-first RGBA buffer that goes through SetPixelsRgba8 and then Apply. TGA run-length data is
 * first expanded to plain pixels, so both kinds share one conversion loop. The functions keep no
 * state between calls, and a refused picture comes back with a null texture.
 */
#include "fbx/engine/TextureDecoders.h"

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

namespace Brenn::Quill {

namespace {

// Low byte first: bytes 0x00 0x02 give 512. There is no bounds check, so callers compare the size
// with the header length first.
int U16(std::span<const std::uint8_t> bytes, std::size_t at) { return bytes[at] | (bytes[at + 1] << 8); }

bool UsableSide(int side) { return side > 0 && side <= kelvo::Texture2D::maxSide; }

// The `count` pixels of run-length packets into `out`; false when the packets end first. A
// packet may run past the last pixel; the excess is dropped.
bool ExpandRuns(std::span<const std::uint8_t> packets, std::size_t perPixel, std::size_t count,
                std::vector<std::uint8_t>& out) {
    const std::size_t total = count * perPixel;
    out.resize(total);
    std::size_t at = 0, written = 0;
    // `at` never exceeds the packet size at this test's subtractions, so `packets.size() - at`
    // cannot wrap around.
    while (written < total) {
        if (at >= packets.size()) return false;
        const std::uint8_t header = packets[at++];
        const std::size_t pixels = static_cast<std::size_t>(header & 0x7F) + 1;
        // Clipped to what is still missing: with 2 pixels left, a packet of 5 writes only 2.
        const std::size_t room = std::min(pixels * perPixel, total - written);
        if (header & 0x80) {
            if (packets.size() - at < perPixel) return false;
            // The modulo cycles through the one stored pixel: header 0x82 at 3 bytes per pixel
            // writes 9 bytes from the same 3.
            for (std::size_t k = 0; k < room; ++k) out[written + k] = packets[at + k % perPixel];
            at += perPixel;
        } else {
            if (packets.size() - at < room) return false;
            std::copy_n(packets.data() + at, room, out.data() + written);
            // This can step past the end of the packets only when `room` was clipped; `written`
            // then reaches `total` and the loop ends before `at` is used again.
            at += pixels * perPixel;
        }
        written += room;
    }
    return true;
}

}  // namespace

ImageDecoder ChooseDecoder(std::string_view filename) {
    std::string upper(filename);
    // The cast to unsigned char matters because toupper is undefined for negative values, which a
    // plain char can hold for non-ASCII names.
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // Matches anywhere in the name, not just at its end, so the order of the tests decides:
    // "a.tga.png" is taken as TGA.
    auto has = [&](std::string_view what) { return upper.find(what) != std::string::npos; };
    if (has(".DDS")) return ImageDecoder::DDS;
    if (has(".TGA")) return ImageDecoder::TGA;
    if (has(".JPG") || has("JPEG")) return ImageDecoder::JPEG;
    if (has(".PNG")) return ImageDecoder::PNG;
    return ImageDecoder::Default;
}

DdsImage DecodeDds(std::span<const std::uint8_t> bytes) {
    constexpr std::size_t headerBytes = 128;
    DdsImage image;
    if (bytes.size() < headerBytes || bytes[4] != 124) return image;
    const int height = U16(bytes, 12);
    const int width = U16(bytes, 16);
    if (!UsableSide(width) || !UsableSide(height)) return image;
    // Set before the block data is measured, so it can be true even when the texture is refused
    // for too few blocks.
    image.dxt5 = bytes[87] == '5';
    const kelvo::TextureFormat format = image.dxt5 ? kelvo::TextureFormat::DXT5 : kelvo::TextureFormat::DXT1;
    const auto data = bytes.subspan(headerBytes);
    if (data.size() < kelvo::LevelBytes(format, width, height)) return image;
    kelvo::Texture2D blocks(width, height, format, false);
    if (!blocks.LoadRawTextureData(data)) return image;
    // DDS stores the top row first, textures the bottom row first.
    const std::vector<std::uint8_t> source = blocks.GetPixelsRgba8();
    std::vector<std::uint8_t> upright(source.size());
    const std::size_t row = static_cast<std::size_t>(width) * 4;
    for (int y = 0; y < height; ++y)
        std::copy_n(source.data() + static_cast<std::size_t>(height - 1 - y) * row, row,
                    upright.data() + static_cast<std::size_t>(y) * row);
    auto texture = std::make_shared<kelvo::Texture2D>(width, height, kelvo::TextureFormat::RGBA32, true);
    texture->SetPixelsRgba8(upright);
    texture->Apply();
    image.texture = std::move(texture);
    return image;
}

TgaImage DecodeTga(std::span<const std::uint8_t> bytes) {
    constexpr std::size_t headerBytes = 18;
    constexpr std::uint8_t runLengthTrueColour = 10;
    TgaImage image;
    // Preset so that the early returns below report damage without setting it themselves; only a
    // wrong depth replaces it, and success clears it.
    image.refusal = TgaDamagedWarning;
    if (bytes.size() < headerBytes) return image;
    const int width = U16(bytes, 12);
    const int height = U16(bytes, 14);
    image.depth = bytes[16];
    if (image.depth != 32 && image.depth != 24) {
        image.refusal = TgaWarning;
        return image;
    }
    if (!UsableSide(width) || !UsableSide(height)) return image;
    const std::size_t perPixel = static_cast<std::size_t>(image.depth / 8);
    const std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    // The pixels follow the image ID and, when the file has one, a colour map (true-colour
    // images do not use it, but it still takes its place).
    const std::size_t idBytes = bytes[0];
    // Entry count times entry size, with bits rounded up to whole bytes: 256 entries of 15 bits
    // take 256 * 2 = 512 bytes.
    const std::size_t mapBytes = bytes[1] == 1 ? static_cast<std::size_t>(U16(bytes, 5)) * ((bytes[7] + 7u) / 8u) : 0;
    if (bytes.size() < headerBytes + idBytes + mapBytes) return image;
    std::span<const std::uint8_t> pixels = bytes.subspan(headerBytes + idBytes + mapBytes);
    std::vector<std::uint8_t> expanded;
    if (bytes[2] == runLengthTrueColour) {
        if (!ExpandRuns(pixels, perPixel, count, expanded)) return image;
        // `pixels` now views `expanded`, which is declared outside this block so that it outlives
        // the loop below.
        pixels = expanded;
    }
    if (pixels.size() < count * perPixel) return image;
    // The descriptor says where the first pixel sits: bottom left unless told otherwise; the
    // texture's rows run bottom first.
    const bool topFirst = (bytes[17] & 0x20) != 0, rightToLeft = (bytes[17] & 0x10) != 0;
    const auto columns = static_cast<std::size_t>(width), rows = static_cast<std::size_t>(height);
    std::vector<std::uint8_t> rgba(count * 4);
    const std::uint8_t* pixel = pixels.data();
    for (std::size_t row = 0; row < rows; ++row) {
        const std::size_t targetRow = topFirst ? rows - 1 - row : row;
        for (std::size_t column = 0; column < columns; ++column, pixel += perPixel) {
            // For 4 columns and 3 rows stored top first, the first pixel goes to index 2 * 4 + 0 =
            // 8, or to 11 when rows also run right to left.
            const std::size_t k = targetRow * columns + (rightToLeft ? columns - 1 - column : column);
            rgba[k * 4] = pixel[2];
            rgba[k * 4 + 1] = pixel[1];
            rgba[k * 4 + 2] = pixel[0];
            rgba[k * 4 + 3] = perPixel == 4 ? pixel[3] : 255;
        }
    }
    const auto format = perPixel == 4 ? kelvo::TextureFormat::RGBA32 : kelvo::TextureFormat::RGB24;
    auto texture = std::make_shared<kelvo::Texture2D>(width, height, format, true);
    texture->SetPixelsRgba8(rgba);
    texture->Apply();
    image.texture = std::move(texture);
    image.refusal = {};
    return image;
}

kelvo::Texture2DPtr DecodeWithCodec(std::span<const std::uint8_t> bytes, kelvo::TextureFormat format) {
    auto texture = std::make_shared<kelvo::Texture2D>(32, 32, format, true);
    if (!texture->LoadImage(bytes)) return nullptr;
    return texture;
}

kelvo::Texture2DPtr RepackNormalMap(const kelvo::Texture2D& source, bool rgb) {
    std::vector<std::uint8_t> rgba = source.GetPixelsRgba8();
    for (std::size_t k = 0; k + 3 < rgba.size(); k += 4) {
        // Both channels are saved first, because the next line overwrites red.
        const std::uint8_t red = rgba[k], green = rgba[k + 1];
        rgba[k] = rgba[k + 1] = rgba[k + 2] = green;
        rgba[k + 3] = rgb ? 0 : red;
    }
    auto texture = std::make_shared<kelvo::Texture2D>(
        source.width, source.height, rgb ? kelvo::TextureFormat::RGB24 : kelvo::TextureFormat::RGBA32, true);
    texture->SetPixelsRgba8(rgba);
    texture->Apply();
    return texture;
}

}  // namespace Brenn::Quill
