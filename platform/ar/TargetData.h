#pragma once
// Target data: the binary file that carries a marker's features, so a target can be made
// without its photograph. Little-endian:
//
//   "KVTD"  u16 version (2)  u16 descriptor bytes (32)
//   u32 image width  u32 image height  f32 scale  u32 name length  name (UTF-8)
//   u32 level count, then per level: f32 level scale x, y  u32 feature count
//                                    count x (f32 x, f32 y)  count x descriptor
//                                    f32 blur (Gaussian sigma in the level's pixels)
//                                    u8 1 and count x u8 orientation (a full turn in 256
//                                    steps), or u8 0 without orientations
//   u32 reference width  u32 reference height  u32 JPEG length  the grey reference as JPEG
//   (all three 0 without one)
//
// Version 1 is version 2 without the blur and orientation fields, and still reads.
//
// Reading checks every field against its bounds before it trusts a count, and refuses data
// that is truncated or has bytes after its end.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/ar/TargetFeatures.h"

namespace kelvo {

inline constexpr std::uint16_t targetDataVersion = 2;
inline constexpr int maxTargetSide = 16384;
inline constexpr std::size_t maxTargetLevels = 16;
inline constexpr float maxLevelBlur = 16;
inline constexpr std::size_t maxFeaturesPerLevel = 20000;
inline constexpr std::size_t maxTargetNameBytes = 4096;
inline constexpr int maxReferenceSide = 1024;
inline constexpr std::size_t maxReferenceBytes = 4u << 20;

struct TargetData {
    std::string name;
    float scale = 1;
    TargetFeatures features;
    std::uint16_t version = targetDataVersion;  // that it was read from
};

std::vector<std::uint8_t> WriteTargetData(const TargetData& data);
// The data, or nothing with the reason in problem.
std::optional<TargetData> ReadTargetData(std::span<const std::uint8_t> bytes, std::string& problem);

}  // namespace kelvo
