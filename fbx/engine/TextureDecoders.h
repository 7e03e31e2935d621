#pragma once
// The picture decoders of the texture loader: the choice by file name, DDS (DXT1, DXT5) and
// 24- and 32-bit true-colour TGA (plain or run-length encoded) read here, JPEG and PNG through the engine's codec, and the
// repacking of normal maps into the engine's two-channel layout. The files are outside input:
// a short or lying header is refused, never read past.
#include <cstdint>
#include <span>
#include <string_view>

#include "platform/render/Texture2D.h"

namespace Brenn::Quill {

enum class ImageDecoder { DDS, TGA, JPEG, PNG, Default };

// By the upper-cased name: ".DDS", else ".TGA", else ".JPG" or "JPEG", else ".PNG", else the
// default decoder (the engine's codec into an RGBA texture).
ImageDecoder ChooseDecoder(std::string_view filename);

inline constexpr std::string_view DdsWarning = "Invalid DDS DXTn texture. Unable to read";
inline constexpr std::string_view TgaWarning = "TGA texture don't have 32 or 24 bit depth";
inline constexpr std::string_view TgaDamagedWarning = "TGA texture is damaged or cut short";

struct DdsImage {
    kelvo::Texture2DPtr texture;  // RGBA32 with mip levels, flipped upright; null when refused
    bool dxt5 = false;
};
// A DDS file: 4-byte magic and 124-byte header (byte 4 must be 124; height and width from the
// low halves at 12 and 16; byte 87 "5" means DXT5, anything else DXT1), then the top level's
// blocks. Refused when shorter than the header, the header size is wrong, a side is 0 or too
// large, or the blocks are fewer than the size needs.
DdsImage DecodeDds(std::span<const std::uint8_t> bytes);

struct TgaImage {
    kelvo::Texture2DPtr texture;  // RGBA32 (32 bit) or RGB24 (24 bit) with mip levels; null when refused
    int depth = 0;
    std::string_view refusal;  // the warning line when refused: TgaWarning or TgaDamagedWarning
};
// A true-colour TGA: width and height at 12 and 14, depth at 16, BGR(A) pixels from byte 18,
// bottom row first. Image type 10 holds the pixels run-length encoded (packets of one header
// byte: high bit set, the next pixel repeated (low seven bits + 1) times; clear, that many
// pixels as they are); every other type is read as plain pixels. Refused for another depth
// (TgaWarning), or a side of 0 or too large, or fewer pixels than the size needs
// (TgaDamagedWarning).
TgaImage DecodeTga(std::span<const std::uint8_t> bytes);

// JPEG or PNG through the engine's codec into a texture of `format` with mip levels; null when
// the bytes do not decode.
kelvo::Texture2DPtr DecodeWithCodec(std::span<const std::uint8_t> bytes, kelvo::TextureFormat format);

// The normal-map layout: red, green and blue take the source's green, alpha its red (0 when
// `rgb`, which makes an RGB24 texture; RGBA32 otherwise). Mip levels, applied.
kelvo::Texture2DPtr RepackNormalMap(const kelvo::Texture2D& source, bool rgb);

}  // namespace Brenn::Quill
