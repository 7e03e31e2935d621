/*
 * Renders a synthetic camera clip frame by frame: both photographs are loaded as grey 4:3 crops,
 * the marker's pose is computed from the frame's time, and each rendered view is converted to RGBA
 * and handed to the video writer. No state passes from one frame to the next except inside the
 * writer, which must be finished after the last frame. Errors travel up as text, and an empty
 * result means success.
 */
#include "platform/ar/vision/CameraClip.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include <opencv2/imgproc.hpp>

#include "platform/ar/Target.h"
#include "platform/ar/vision/Features.h"
#include "platform/ar/vision/ViewMaker.h"
#include "platform/media/Mp4Writer.h"
#include "platform/os/Files.h"

namespace kelvo {
namespace {

std::optional<cv::Mat> GreyPhotograph(const std::filesystem::path& path) {
    const auto bytes = Files::ReadBytes(path);
    if (!bytes) return std::nullopt;
    const auto picture = DecodeKitImage(*bytes);
    if (!picture) return std::nullopt;
    cv::Mat grey = GreyOf(*picture);
    // Takes the largest 4:3 area that fits: 1000x600 gives 800x600 starting at x = 100, while
    // 600x800 gives 600x450 starting at y = 175.
    const int width = std::min(grey.cols, grey.rows * 4 / 3), height = width * 3 / 4;
    // The crop is only a view into the full picture; cloning gives it compact storage of its own.
    return grey(cv::Rect((grey.cols - width) / 2, (grey.rows - height) / 2, width, height)).clone();
}

// The view of the marker at `t` seconds: slow sways of tilt, turn and position, never so far that
// the marker leaves the picture.
ViewSpec ViewAt(double t, const CameraClipOptions& options) {
    // One full turn per second, so each divisor below is a period in seconds. The differing
    // periods keep the motion from repeating before 420 seconds. At a width of 640 the marker
    // spans 288 to 352 pixels.
    const double turn = 2 * std::numbers::pi * t;
    return {.tiltX = 18 + 6 * std::sin(turn / 5),
            .tiltY = 8 * std::sin(turn / 7),
            .roll = 4 * std::sin(turn / 6),
            .width = options.width * (0.5 + 0.05 * std::sin(turn / 4)),
            .offsetX = options.width * 0.06 * std::sin(turn / 3),
            .offsetY = options.height * 0.04 * std::cos(turn / 4),
            .noise = 2};
}

// Grey rows, top first, into an RGBA picture stored bottom row first.
void ToPicture(const cv::Mat& grey, Picture& picture) {
    auto bytes = picture.Bytes();
    for (int y = 0; y < grey.rows; ++y) {
        const std::uint8_t* row = grey.ptr<std::uint8_t>(grey.rows - 1 - y);
        // The offset assumes the picture has exactly the grey image's size, with no padding
        // between rows.
        std::uint8_t* out = bytes.data() + static_cast<std::size_t>(y) * grey.cols * 4;
        for (int x = 0; x < grey.cols; ++x, out += 4) {
            out[0] = out[1] = out[2] = row[x];
            out[3] = 255;
        }
    }
}

}  // namespace

std::optional<std::string> WriteCameraClip(const std::filesystem::path& marker, const std::filesystem::path& background,
                                           const std::filesystem::path& output, const CameraClipOptions& options) {
    // Both photographs are read before the writer is created, so an unreadable one ends the call
    // before the output is touched.
    const auto photo = GreyPhotograph(marker);
    if (!photo) return "cannot read the photograph " + marker.string();
    const auto scene = GreyPhotograph(background);
    if (!scene) return "cannot read the photograph " + background.string();
    auto created = Mp4Writer::Create(output, {.width = options.width, .height = options.height,
                                              .frameRate = options.frameRate, .preset = "veryfast", .quality = 20});
    if (auto* failure = std::get_if<std::string>(&created)) return *failure;
    auto& writer = *std::get<std::unique_ptr<Mp4Writer>>(created);
    const cv::Size size(options.width, options.height);
    const auto camera = CameraIntrinsics::FromVerticalFieldOfView(options.width, options.height, 60);
    Picture picture(options.width, options.height);
    // 4 seconds at 30 frames per second give 120 frames; a duration of zero still gives one.
    const int frames = std::max(1, static_cast<int>(std::lround(options.seconds * options.frameRate)));
    for (int i = 0; i < frames; ++i) {
        // Time comes from the index rather than a running sum, so rounding errors do not build up.
        const double t = static_cast<double>(i) / options.frameRate;
        ToPicture(MakeView(*photo, *scene, size, camera, ViewAt(t, options), static_cast<unsigned>(i + 1)).grey, picture);
        if (auto failure = writer.AddFrame(picture)) return failure;
    }
    return writer.Finish();
}

}  // namespace kelvo
