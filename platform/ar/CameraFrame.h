#pragma once
// One camera frame as the frame pipeline passes it on: a view of pixels owned by the caller
// (valid only during the call that receives it), a timestamp and a sequence number.
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/media/Picture.h"

namespace kelvo {

enum class PixelFormat : int { Grey8 = 0, Rgba8 = 1 };

struct CameraFrame {
    int width = 0;
    int height = 0;
    PixelFormat format = PixelFormat::Grey8;
    // Grey frames come top row first, as cameras deliver them; RGBA frames are pictures,
    // bottom row first.
    std::span<const std::uint8_t> bytes;
    double timestamp = 0;
    std::uint64_t sequence = 0;

    static CameraFrame FromPicture(const Picture& picture, double timestamp, std::uint64_t sequence);
    static CameraFrame FromGrey(std::span<const std::uint8_t> grey, int width, int height,
                                double timestamp, std::uint64_t sequence);
};

// Why a frame cannot be used (empty, unknown format, bytes that do not match the size), or
// nothing when it is sound.
std::optional<std::string> FrameProblem(const CameraFrame& frame);

// An 8-bit grey image, top row first: what the trackers and the recognizer work on.
struct GreyImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;
};

// The frame as grey, top row first. The frame must have passed FrameProblem.
GreyImage ToGrey(const CameraFrame& frame);
// The frame as a picture, bottom row first. The frame must have passed FrameProblem.
void ToPicture(const CameraFrame& frame, Picture& out);

// Whatever takes camera frames: the recognizer's input, a tracker, the picture renderer.
// Frames may arrive on a thread other than the frame thread.
class FrameSink {
public:
    virtual ~FrameSink() = default;
    virtual void OnFrame(const CameraFrame& frame) = 0;
};

}  // namespace kelvo
