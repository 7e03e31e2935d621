#pragma once
// Writes H.264 video (and optionally AAC sound) into an MP4 file with its index at the front, so
// the file plays while it downloads. The file appears under its name only when Finish succeeds:
// until then it is written beside it under a temporary name, removed if the writer is dropped.
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <variant>

#include "platform/media/Picture.h"

namespace kelvo {

class Mp4Writer {
public:
    struct Options {
        int width = 0;
        int height = 0;
        int frameRate = 30;
        // Clockwise degrees a player turns the picture to show it upright (display matrix).
        int rotation = 0;
        // Sound: sample rate and channel count; 0 Hz writes no sound track.
        int sampleRate = 0;
        int channels = 1;
        // x264's speed preset and constant rate factor (23: medium quality).
        std::string preset = "medium";
        int quality = 23;
    };

    // The writer, or the reason it could not start.
    static std::variant<std::unique_ptr<Mp4Writer>, std::string> Create(const std::filesystem::path& path,
                                                                        const Options& options);
    ~Mp4Writer();
    Mp4Writer(const Mp4Writer&) = delete;
    Mp4Writer& operator=(const Mp4Writer&) = delete;

    // The next frame; the picture must have the writer's size. Shown at `seconds` from the
    // start when given (rounded to the frame rate, never before the last frame), else one frame
    // after the last. The reason on failure.
    std::optional<std::string> AddFrame(const Picture& picture, std::optional<double> seconds = std::nullopt);
    // Interleaved samples in [-1, 1], `channels` per instant.
    std::optional<std::string> AddSound(std::span<const float> samples);
    // Flushes the encoders, completes the file and renames it into place.
    std::optional<std::string> Finish();

private:
    struct Encoder;
    Mp4Writer() = default;

    std::optional<std::string> Start(const Options& options);
    std::optional<std::string> EncodeSound(bool flush);
    std::optional<std::string> Drain(Encoder& encoder, const void* frame);

    std::filesystem::path target;
    std::filesystem::path temporary;
    std::unique_ptr<Encoder> video;
    std::unique_ptr<Encoder> audio;
    struct Muxer;
    std::unique_ptr<Muxer> muxer;
    bool finished = false;
};

}  // namespace kelvo
