#pragma once
// DXT1 (BC1) and DXT5 (BC3) blocks: 4 x 4 pixels each, 8 and 16 bytes. Pixels are RGBA8 in rows
// of four, block rows as the texture stores its rows. DXT1 is encoded opaque (four-colour mode);
// both of its modes decode.
#include <cstddef>
#include <cstdint>
#include <span>

namespace kelvo::dxt {

inline constexpr std::size_t dxt1BlockBytes = 8;
inline constexpr std::size_t dxt5BlockBytes = 16;

// rgba: 16 pixels (64 bytes); block: 8 or 16 bytes.
void EncodeDxt1Block(const std::uint8_t* rgba, std::uint8_t* block);
void EncodeDxt5Block(const std::uint8_t* rgba, std::uint8_t* block);
void DecodeDxt1Block(const std::uint8_t* block, std::uint8_t* rgba);
void DecodeDxt5Block(const std::uint8_t* block, std::uint8_t* rgba);

// Bytes of a whole width x height image: one block per started 4 x 4 tile.
std::size_t ImageBytes(int width, int height, bool dxt5);

// Whole images: rgba is width * height * 4 bytes, the blocks ImageBytes() long; false (nothing
// written) when a span is shorter. Edge tiles of sizes that are not multiples of four repeat
// their last row and column.
bool EncodeImage(std::span<const std::uint8_t> rgba, int width, int height, bool dxt5, std::span<std::uint8_t> out);
bool DecodeImage(std::span<const std::uint8_t> blocks, int width, int height, bool dxt5, std::span<std::uint8_t> rgba);

}  // namespace kelvo::dxt
