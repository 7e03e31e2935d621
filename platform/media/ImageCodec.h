#pragma once
// JPEG and PNG decoding into pictures, and encoding back. Decoders never trust their input:
// malformed, truncated or oversized data gives std::nullopt.
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "platform/media/Picture.h"

namespace kelvo {

// Largest picture the decoders accept, in pixels (and per side).
inline constexpr int64_t maxDecodedPixels = int64_t{1} << 27;
inline constexpr int maxDecodedSide = 32768;

// JPEG or PNG, chosen by the file signature.
std::optional<Picture> DecodeImage(std::span<const uint8_t> bytes);
std::optional<Picture> DecodeJpeg(std::span<const uint8_t> bytes);
std::optional<Picture> DecodePng(std::span<const uint8_t> bytes);

// Encoders give an empty vector for an empty picture (or if the codec fails).
// Quality is 1 to 100 (clamped); alpha is dropped.
std::vector<uint8_t> EncodeJpeg(const Picture& picture, int quality);
// 8-bit RGBA PNG.
std::vector<uint8_t> EncodePng(const Picture& picture);
// 16-bit greyscale PNG (height fields): samples[y * width + x], bottom row first like Picture.
std::vector<uint8_t> EncodePng16Gray(int width, int height, const uint16_t* samples);

}  // namespace kelvo
