/*
 * Wraps pixels as frames, tests them and converts them to the two layouts used downstream.
 * FrameProblem has to come first: the conversions index the bytes by width and height without
 * checking them again. Grey images run from the top row and pictures from the bottom row, so a
 * conversion that changes the format also turns the rows over.
 */
#include "platform/ar/CameraFrame.h"

#include <cstring>

namespace kelvo {

CameraFrame CameraFrame::FromPicture(const Picture& picture, double timestamp, std::uint64_t sequence) {
    return {picture.Width(), picture.Height(), PixelFormat::Rgba8, picture.Bytes(), timestamp, sequence};
}

CameraFrame CameraFrame::FromGrey(std::span<const std::uint8_t> grey, int width, int height,
                                  double timestamp, std::uint64_t sequence) {
    return {width, height, PixelFormat::Grey8, grey, timestamp, sequence};
}

std::optional<std::string> FrameProblem(const CameraFrame& frame) {
    constexpr int maxSide = 8192;
    // Sides are tested before the size is computed, as a negative one would turn into a huge
    // unsigned number.
    if (frame.width <= 0 || frame.height <= 0)
        return "camera frame of " + std::to_string(frame.width) + " x " + std::to_string(frame.height);
    if (frame.width > maxSide || frame.height > maxSide)
        return "camera frame of " + std::to_string(frame.width) + " x " + std::to_string(frame.height) +
               " is larger than " + std::to_string(maxSide) + " per side";
    std::size_t channels = 0;
    switch (frame.format) {
        case PixelFormat::Grey8: channels = 1; break;
        case PixelFormat::Rgba8: channels = 4; break;
        default: return "camera frame of unknown pixel format " + std::to_string(static_cast<int>(frame.format));
    }
    // A 640 x 480 RGBA frame needs 640 * 480 * 4 = 1228800 bytes. The match must be exact, so rows
    // with padding are refused.
    std::size_t expected = static_cast<std::size_t>(frame.width) * static_cast<std::size_t>(frame.height) * channels;
    if (frame.bytes.size() != expected)
        return "camera frame holds " + std::to_string(frame.bytes.size()) + " bytes, its size needs " +
               std::to_string(expected);
    return std::nullopt;
}

GreyImage ToGrey(const CameraFrame& frame) {
    GreyImage grey{frame.width, frame.height, {}};
    const std::size_t w = static_cast<std::size_t>(frame.width);
    const std::size_t h = static_cast<std::size_t>(frame.height);
    if (frame.format == PixelFormat::Grey8) {
        // Grey frames already run from the top, so the rows are copied as they are.
        grey.pixels.assign(frame.bytes.begin(), frame.bytes.end());
        return grey;
    }
    grey.pixels.resize(w * h);
    for (std::size_t y = 0; y < h; ++y) {
        // Reads the source from its last row: with h = 480, output row 0 comes from source row
        // 479.
        const std::uint8_t* src = frame.bytes.data() + (h - 1 - y) * w * 4;
        std::uint8_t* dst = grey.pixels.data() + y * w;
        // The weights add up to 256, so the shift by 8 brings the sum back to 0..255, and 128
        // rounds it. White gives (255 * 256 + 128) >> 8 = 255. Alpha is ignored.
        for (std::size_t x = 0; x < w; ++x, src += 4)
            dst[x] = static_cast<std::uint8_t>((77 * src[0] + 150 * src[1] + 29 * src[2] + 128) >> 8);
    }
    return grey;
}

void ToPicture(const CameraFrame& frame, Picture& out) {
    // The picture is replaced only when the size differs, so a steady camera reuses its storage.
    if (out.Width() != frame.width || out.Height() != frame.height) out = Picture(frame.width, frame.height);
    if (frame.format == PixelFormat::Rgba8) {
        std::memcpy(out.Bytes().data(), frame.bytes.data(), frame.bytes.size());
        return;
    }
    const std::size_t w = static_cast<std::size_t>(frame.width);
    const std::size_t h = static_cast<std::size_t>(frame.height);
    for (std::size_t y = 0; y < h; ++y) {
        // Turns the rows over, since the grey source starts at the top and the picture at the
        // bottom.
        const std::uint8_t* src = frame.bytes.data() + (h - 1 - y) * w;
        for (std::size_t x = 0; x < w; ++x) {
            std::uint8_t v = src[x];
            out.At(static_cast<int>(x), static_cast<int>(y)) = {v, v, v, 255};
        }
    }
}

}  // namespace kelvo
