#pragma once
// A 2D texture with a pixel format and an optional mip chain. Each level is kept in the
// texture's own format (3 or 4 bytes per pixel, or DXT blocks); pixels read and write as colours
// or RGBA8 bytes in every format, compressed ones through the block codec. The inherited
// `pixels` (RGBA8, level 0, bottom row first) is what the interface draws: Apply() refreshes it
// and, by default, rebuilds the smaller levels from level 0.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <vector>

#include "platform/core/Math.h"
#include "platform/core/Texture.h"

namespace kelvo {

enum class TextureFormat { RGB24, RGBA32, DXT1, DXT5 };

bool IsCompressed(TextureFormat format);
// Bytes of one width x height level in `format`.
std::size_t LevelBytes(TextureFormat format, int width, int height);

class Texture2D : public Texture {
public:
    // Largest side accepted; a larger or non-positive size gives an empty (0 x 0) texture.
    static constexpr int maxSide = 16384;

    // Every pixel starts transparent black (opaque black in RGB24 and DXT1, which have no alpha).
    Texture2D(int w, int h, TextureFormat format = TextureFormat::RGBA32, bool mipChain = true);

    TextureFormat Format() const { return format; }
    int MipmapCount() const { return static_cast<int>(levels.size()); }
    int MipWidth(int level) const;
    int MipHeight(int level) const;

    // Pixel access; levels out of range read as empty and refuse writes. Writes to a compressed
    // texture re-encode the blocks they touch.
    Color GetPixel(int x, int y, int level = 0) const;  // clamped to the level's edge
    void SetPixel(int x, int y, Color c, int level = 0);  // ignored outside the level
    std::vector<Color> GetPixels(int level = 0) const;
    // False (and no change) when the count is not the level's pixel count.
    bool SetPixels(std::span<const Color> colors, int level = 0);
    // RGBA8, 4 bytes per pixel.
    std::vector<std::uint8_t> GetPixelsRgba8(int level = 0) const;
    bool SetPixelsRgba8(std::span<const std::uint8_t> rgba, int level = 0);

    // The stored bytes of every level, level 0 first, and loading them back whole.
    std::vector<std::uint8_t> GetRawTextureData() const;
    bool LoadRawTextureData(std::span<const std::uint8_t> bytes);

    // Rebuilds levels 1.. from level 0 with a 2 x 2 box filter (when asked) and refreshes `pixels`.
    void Apply(bool updateMipmaps = true);
    // RGB24 becomes DXT1, RGBA32 DXT5; compressed textures stay as they are. Then Apply(false).
    void Compress();
    // A new size and format; the contents start as in the constructor.
    void Reinitialize(int w, int h, TextureFormat format, bool mipChain);
    // Decodes a JPEG or PNG into this texture: it takes the picture's size, keeps its format
    // and mip chain, and applies. False (texture unchanged) when the bytes do not decode.
    bool LoadImage(std::span<const std::uint8_t> bytes);

private:
    bool ValidLevel(int level) const { return level >= 0 && level < MipmapCount(); }
    void DecodeLevel(int level, std::span<std::uint8_t> rgba) const;
    void EncodeLevel(int level, std::span<const std::uint8_t> rgba);

    TextureFormat format;
    std::vector<std::vector<std::uint8_t>> levels;
};

using Texture2DPtr = std::shared_ptr<Texture2D>;

// A mip chain's level count for a width x height level 0: down to 1 x 1.
int MipCountFor(int width, int height);

// A JPEG or PNG file at its full size, RGBA32 with its mip chain (the gallery's "load a picture
// file"); null when the file cannot be read or decoded.
Texture2DPtr LoadTexture2DFile(const std::filesystem::path& path);

}  // namespace kelvo
