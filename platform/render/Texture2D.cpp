/*
 * Keeps a texture as one byte vector per mip level, in the texture's own format, and converts to
 * and from RGBA8 at the edges. DecodeLevel and EncodeLevel move whole levels across that boundary
 * by reading `format` and the level sizes, so these must match the stored bytes before either
 * runs. Pixel writes and raw loads change `levels` alone; `pixels` and the smaller mips stay as
 * they were until Apply runs. Reinitialize, Compress and LoadImage call Apply themselves. An empty
 * texture has no levels, so ValidLevel refuses every index.
 */
#include "platform/render/Texture2D.h"

#include <algorithm>
#include <cmath>

#include "platform/media/ImageCodec.h"
#include "platform/os/Files.h"
#include "platform/render/DxtCodec.h"

namespace kelvo {
namespace {

// Clamping first keeps values above 1 from wrapping in the cast. 0.5 gives 127.5, which lround
// takes to 128, and a byte passed through FromByte comes back unchanged.
std::uint8_t ToByte(float v) { return static_cast<std::uint8_t>(std::lround(Clamp01(v) * 255.0f)); }
float FromByte(std::uint8_t v) { return static_cast<float>(v) / 255.0f; }

std::size_t PixelCount(int w, int h) { return static_cast<std::size_t>(w) * static_cast<std::size_t>(h); }

// Gives 4 for the DXT formats too, so callers deal with compressed textures before using it.
int BytesPerPixel(TextureFormat format) { return format == TextureFormat::RGB24 ? 3 : 4; }

// One level of a 2 x 2 box filter; an odd or unit side repeats its last pixel.
void Downsample(std::span<const std::uint8_t> src, int sw, int sh, std::span<std::uint8_t> dst, int dw, int dh) {
    for (int y = 0; y < dh; ++y)
        for (int x = 0; x < dw; ++x) {
            // The min matters for a side of 1: halving 4 x 1 to 2 x 1 reads row 0 twice, since row
            // 1 would lie past the end.
            const int x0 = std::min(2 * x, sw - 1), x1 = std::min(2 * x + 1, sw - 1);
            const int y0 = std::min(2 * y, sh - 1), y1 = std::min(2 * y + 1, sh - 1);
            auto at = [&](int px, int py, int ch) {
                return static_cast<int>(src[(PixelCount(sw, py) + static_cast<std::size_t>(px)) * 4 + static_cast<std::size_t>(ch)]);
            };
            for (int ch = 0; ch < 4; ++ch) {
                const int sum = at(x0, y0, ch) + at(x1, y0, ch) + at(x0, y1, ch) + at(x1, y1, ch);
                // Adding 2 rounds to nearest: 10 + 11 + 11 + 11 = 43 gives 45 / 4 = 11, where
                // plain division would give 10.
                dst[(PixelCount(dw, y) + static_cast<std::size_t>(x)) * 4 + static_cast<std::size_t>(ch)] =
                    static_cast<std::uint8_t>((sum + 2) / 4);
            }
        }
}

}  // namespace

bool IsCompressed(TextureFormat format) { return format == TextureFormat::DXT1 || format == TextureFormat::DXT5; }

std::size_t LevelBytes(TextureFormat format, int width, int height) {
    if (width <= 0 || height <= 0) return 0;
    if (IsCompressed(format)) return dxt::ImageBytes(width, height, format == TextureFormat::DXT5);
    return PixelCount(width, height) * static_cast<std::size_t>(BytesPerPixel(format));
}

int MipCountFor(int width, int height) {
    int count = 1;
    // Follows the longer side, so 8 x 2 counts 8, 4, 2, 1 and has four levels.
    for (int side = std::max(width, height); side > 1; side /= 2) ++count;
    return count;
}

Texture2D::Texture2D(int w, int h, TextureFormat textureFormat, bool mipChain) : format(textureFormat) {
    Reinitialize(w, h, textureFormat, mipChain);
}

void Texture2D::Reinitialize(int w, int h, TextureFormat textureFormat, bool mipChain) {
    // A rejected size becomes 0 x 0 with no levels, and Apply then clears `pixels` too.
    if (w <= 0 || h <= 0 || w > maxSide || h > maxSide) w = h = 0;
    width = w;
    height = h;
    format = textureFormat;
    levels.clear();
    const int count = w == 0 ? 0 : (mipChain ? MipCountFor(w, h) : 1);
    // Shifting matches the halving in MipCountFor; max holds the short side at 1, so 8 x 2 is
    // followed by 4 x 1, 2 x 1 and 1 x 1.
    for (int level = 0; level < count; ++level)
        levels.emplace_back(LevelBytes(textureFormat, std::max(1, w >> level), std::max(1, h >> level)), std::uint8_t{0});
    Apply(false);
}

int Texture2D::MipWidth(int level) const { return ValidLevel(level) ? std::max(1, width >> level) : 0; }
int Texture2D::MipHeight(int level) const { return ValidLevel(level) ? std::max(1, height >> level) : 0; }

// Expands one level to RGBA8. Nothing is checked here: the level must be valid and `rgba` must
// hold width * height * 4 bytes.
void Texture2D::DecodeLevel(int level, std::span<std::uint8_t> rgba) const {
    const int w = MipWidth(level), h = MipHeight(level);
    const auto& data = levels[static_cast<std::size_t>(level)];
    switch (format) {
        case TextureFormat::RGBA32: std::copy(data.begin(), data.end(), rgba.begin()); break;
        case TextureFormat::RGB24:
            for (std::size_t i = 0; i < PixelCount(w, h); ++i) {
                std::copy_n(data.data() + 3 * i, 3, rgba.data() + 4 * i);
                rgba[4 * i + 3] = 255;
            }
            break;
        case TextureFormat::DXT1:
        case TextureFormat::DXT5: dxt::DecodeImage(data, w, h, format == TextureFormat::DXT5, rgba); break;
    }
}

// The reverse of DecodeLevel, with the same preconditions. For RGBA32 the whole input is copied,
// so a span larger than the level would write past its end; RGB24 drops alpha.
void Texture2D::EncodeLevel(int level, std::span<const std::uint8_t> rgba) {
    const int w = MipWidth(level), h = MipHeight(level);
    auto& data = levels[static_cast<std::size_t>(level)];
    switch (format) {
        case TextureFormat::RGBA32: std::copy(rgba.begin(), rgba.end(), data.begin()); break;
        case TextureFormat::RGB24:
            for (std::size_t i = 0; i < PixelCount(w, h); ++i) std::copy_n(rgba.data() + 4 * i, 3, data.data() + 3 * i);
            break;
        case TextureFormat::DXT1:
        case TextureFormat::DXT5: dxt::EncodeImage(rgba, w, h, format == TextureFormat::DXT5, data); break;
    }
}

Color Texture2D::GetPixel(int x, int y, int level) const {
    if (!ValidLevel(level)) return {};
    const int w = MipWidth(level), h = MipHeight(level);
    x = std::clamp(x, 0, w - 1);
    y = std::clamp(y, 0, h - 1);
    const auto& data = levels[static_cast<std::size_t>(level)];
    // Alpha starts at 255 because RGB24 copies in just three bytes.
    std::uint8_t p[4] = {0, 0, 0, 255};
    if (IsCompressed(format)) {
        const bool dxt5 = format == TextureFormat::DXT5;
        // Blocks run row by row, with a partial block at the edge counted whole. For w = 10, pixel
        // (5, 6) is in block 1 * 3 + 1 = 4; within the tile it is pixel 2 * 4 + 1 = 9, at byte 36.
        const std::size_t block = static_cast<std::size_t>(y / 4) * static_cast<std::size_t>((w + 3) / 4) + static_cast<std::size_t>(x / 4);
        std::uint8_t tile[64];
        if (dxt5) dxt::DecodeDxt5Block(data.data() + block * dxt::dxt5BlockBytes, tile);
        else dxt::DecodeDxt1Block(data.data() + block * dxt::dxt1BlockBytes, tile);
        std::copy_n(tile + 4 * ((y % 4) * 4 + x % 4), 4, p);
    } else {
        const auto bpp = static_cast<std::size_t>(BytesPerPixel(format));
        std::copy_n(data.data() + (PixelCount(w, y) + static_cast<std::size_t>(x)) * bpp, bpp, p);
    }
    return {FromByte(p[0]), FromByte(p[1]), FromByte(p[2]), FromByte(p[3])};
}

void Texture2D::SetPixel(int x, int y, Color c, int level) {
    if (!ValidLevel(level)) return;
    const int w = MipWidth(level), h = MipHeight(level);
    if (x < 0 || y < 0 || x >= w || y >= h) return;
    const std::uint8_t p[4] = {ToByte(c.r), ToByte(c.g), ToByte(c.b), ToByte(c.a)};
    auto& data = levels[static_cast<std::size_t>(level)];
    if (IsCompressed(format)) {
        const bool dxt5 = format == TextureFormat::DXT5;
        const std::size_t blockBytes = dxt5 ? dxt::dxt5BlockBytes : dxt::dxt1BlockBytes;
        const std::size_t block = static_cast<std::size_t>(y / 4) * static_cast<std::size_t>((w + 3) / 4) + static_cast<std::size_t>(x / 4);
        std::uint8_t tile[64];
        std::uint8_t* at = data.data() + block * blockBytes;
        // A block can only be encoded whole, so its 16 pixels are decoded, one is replaced and all
        // are encoded again. The encoding is lossy, so the neighbours may shift slightly.
        if (dxt5) dxt::DecodeDxt5Block(at, tile);
        else dxt::DecodeDxt1Block(at, tile);
        std::copy_n(p, 4, tile + 4 * ((y % 4) * 4 + x % 4));
        if (dxt5) dxt::EncodeDxt5Block(tile, at);
        else dxt::EncodeDxt1Block(tile, at);
    } else {
        const auto bpp = static_cast<std::size_t>(BytesPerPixel(format));
        std::copy_n(p, bpp, data.data() + (PixelCount(w, y) + static_cast<std::size_t>(x)) * bpp);
    }
}

std::vector<std::uint8_t> Texture2D::GetPixelsRgba8(int level) const {
    if (!ValidLevel(level)) return {};
    std::vector<std::uint8_t> rgba(PixelCount(MipWidth(level), MipHeight(level)) * 4);
    DecodeLevel(level, rgba);
    return rgba;
}

bool Texture2D::SetPixelsRgba8(std::span<const std::uint8_t> rgba, int level) {
    if (!ValidLevel(level) || rgba.size() != PixelCount(MipWidth(level), MipHeight(level)) * 4) return false;
    EncodeLevel(level, rgba);
    return true;
}

std::vector<Color> Texture2D::GetPixels(int level) const {
    const auto rgba = GetPixelsRgba8(level);
    std::vector<Color> colors(rgba.size() / 4);
    for (std::size_t i = 0; i < colors.size(); ++i)
        colors[i] = {FromByte(rgba[4 * i]), FromByte(rgba[4 * i + 1]), FromByte(rgba[4 * i + 2]), FromByte(rgba[4 * i + 3])};
    return colors;
}

bool Texture2D::SetPixels(std::span<const Color> colors, int level) {
    if (!ValidLevel(level) || colors.size() != PixelCount(MipWidth(level), MipHeight(level))) return false;
    std::vector<std::uint8_t> rgba(colors.size() * 4);
    for (std::size_t i = 0; i < colors.size(); ++i) {
        rgba[4 * i] = ToByte(colors[i].r), rgba[4 * i + 1] = ToByte(colors[i].g);
        rgba[4 * i + 2] = ToByte(colors[i].b), rgba[4 * i + 3] = ToByte(colors[i].a);
    }
    EncodeLevel(level, rgba);
    return true;
}

std::vector<std::uint8_t> Texture2D::GetRawTextureData() const {
    std::vector<std::uint8_t> bytes;
    // Nothing separates the levels: a 4 x 4 RGBA32 texture with its chain gives 64 + 16 + 4 = 84
    // bytes. Loading them back needs a texture of the same format, size and level count.
    for (const auto& level : levels) bytes.insert(bytes.end(), level.begin(), level.end());
    return bytes;
}

bool Texture2D::LoadRawTextureData(std::span<const std::uint8_t> bytes) {
    std::size_t total = 0;
    for (const auto& level : levels) total += level.size();
    // Longer data (a file's further levels, say) is accepted; only what the levels hold is read.
    if (bytes.size() < total) return false;
    std::size_t offset = 0;
    for (auto& level : levels) {
        std::copy_n(bytes.data() + offset, level.size(), level.data());
        offset += level.size();
    }
    return true;
}

void Texture2D::Apply(bool updateMipmaps) {
    if (levels.empty()) {
        pixels.clear();
        MarkChanged();
        return;
    }
    pixels.resize(PixelCount(width, height) * 4);
    DecodeLevel(0, pixels);
    MarkChanged();
    if (!updateMipmaps) return;
    // Each level is filtered from the previous RGBA8 result and not from its encoded bytes, so DXT
    // loss does not build up down the chain.
    std::vector<std::uint8_t> previous = pixels, next;
    for (int level = 1; level < MipmapCount(); ++level) {
        // After a swap `next` holds an older, larger buffer; the resize trims it to the exact size
        // EncodeLevel needs.
        next.resize(PixelCount(MipWidth(level), MipHeight(level)) * 4);
        Downsample(previous, MipWidth(level - 1), MipHeight(level - 1), next, MipWidth(level), MipHeight(level));
        EncodeLevel(level, next);
        previous.swap(next);
    }
}

void Texture2D::Compress() {
    if (IsCompressed(format) || levels.empty()) return;
    const TextureFormat target = format == TextureFormat::RGB24 ? TextureFormat::DXT1 : TextureFormat::DXT5;
    std::vector<std::vector<std::uint8_t>> rgbaLevels;
    // Every level is decoded while `format` still describes its bytes; after the change below,
    // DecodeLevel would read them as DXT blocks.
    for (int level = 0; level < MipmapCount(); ++level) rgbaLevels.push_back(GetPixelsRgba8(level));
    format = target;
    for (int level = 0; level < MipmapCount(); ++level) {
        levels[static_cast<std::size_t>(level)].assign(LevelBytes(target, MipWidth(level), MipHeight(level)), 0);
        EncodeLevel(level, rgbaLevels[static_cast<std::size_t>(level)]);
    }
    Apply(false);
}

bool Texture2D::LoadImage(std::span<const std::uint8_t> bytes) {
    auto picture = DecodeImage(bytes);
    if (!picture || picture->Width() > maxSide || picture->Height() > maxSide) return false;
    // The arguments are evaluated before the call, so the old level count is read before
    // Reinitialize clears it. A texture with one level stays at one level.
    Reinitialize(picture->Width(), picture->Height(), format, MipmapCount() > 1);
    EncodeLevel(0, picture->Bytes());
    Apply(true);
    return true;
}

Texture2DPtr LoadTexture2DFile(const std::filesystem::path& path) {
    const auto bytes = Files::ReadBytes(path);
    if (!bytes) return nullptr;
    // Two levels, so that LoadImage keeps a mip chain for the picture's size.
    auto texture = std::make_shared<Texture2D>(2, 2, TextureFormat::RGBA32, true);
    if (!texture->LoadImage(*bytes)) return nullptr;
    return texture;
}

}  // namespace kelvo
