#pragma once
// Generated clips: a test picture that changes every frame and a tone, written as MP4. Used for
// the reference service's demo videos, by tests and by benchmarks.
//
// The picture: the bottom three eighths are red (left half) and green (right half), the top
// three eighths blue (left) and yellow (right); the middle band shows the frame number in ten
// white (1) or black (0) blocks, lowest bit on the left. A decoded frame therefore tells which
// frame it is, and a swapped colour order, a flipped picture or a wrong row stride all show.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>

#include "platform/media/Picture.h"

namespace kelvo {

namespace testclip {
inline constexpr Rgba bottomLeft{255, 0, 0, 255};
inline constexpr Rgba bottomRight{0, 255, 0, 255};
inline constexpr Rgba topLeft{0, 0, 255, 255};
inline constexpr Rgba topRight{255, 255, 0, 255};
inline constexpr int indexBits = 10;
inline constexpr double toneHertz = 440;
}  // namespace testclip

struct ClipOptions {
    int width = 320;
    int height = 240;
    int frameRate = 30;
    double seconds = 2;
    // Display matrix rotation, clockwise degrees.
    int rotation = 0;
    // 0: no sound; otherwise a mono tone at this sample rate.
    int sampleRate = 48000;
    std::string preset = "veryfast";
};

Picture TestClipFrame(int width, int height, std::int64_t frameIndex);

// Reads the frame number back from an RGBA picture (bottom row first) of the test picture;
// nullopt when the blocks are not clearly black or white.
std::optional<std::int64_t> ReadTestClipIndex(std::span<const std::uint8_t> rgba, int width, int height);

// The reason on failure.
std::optional<std::string> WriteTestClip(const std::filesystem::path& path, const ClipOptions& options);

}  // namespace kelvo
