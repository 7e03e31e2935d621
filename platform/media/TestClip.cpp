/*
 * Paints numbered test frames, reads the number back from a decoded frame, and writes a clip of
 * such frames with a tone. TestClipFrame and ReadTestClipIndex share the band limits and the block
 * layout, so a change to one has to be matched in the other. WriteTestClip feeds the writer one
 * picture and then that picture's stretch of sound, and stops at the first error.
 */
#include "platform/media/TestClip.h"

#include <cmath>
#include <numbers>
#include <variant>
#include <vector>

#include "platform/media/Mp4Writer.h"

namespace kelvo {
namespace {

// Rows of the middle band: from three eighths to five eighths of the height.
int BandBottom(int height) { return height * 3 / 8; }
int BandTop(int height) { return height * 5 / 8; }

}  // namespace

Picture TestClipFrame(int width, int height, std::int64_t frameIndex) {
    Picture picture(width, height);
    const int bandBottom = BandBottom(height), bandTop = BandTop(height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            Rgba colour;
            if (y < bandBottom) {
                colour = x < width / 2 ? testclip::bottomLeft : testclip::bottomRight;
            } else if (y >= bandTop) {
                colour = x < width / 2 ? testclip::topLeft : testclip::topRight;
            } else {
                // With width 320 a block is 32 pixels wide: x = 31 gives bit 0, x = 32 gives bit 1
                // and x = 319 gives bit 9. Frame 5, binary 101, lights blocks 0 and 2; with ten
                // bits the pattern repeats after 1024 frames.
                const int bit = std::min(x * testclip::indexBits / width, testclip::indexBits - 1);
                const uint8_t level = (frameIndex >> bit) & 1 ? 255 : 0;
                colour = {level, level, level, 255};
            }
            picture.At(x, y) = colour;
        }
    }
    return picture;
}

std::optional<std::int64_t> ReadTestClipIndex(std::span<const std::uint8_t> rgba, int width, int height) {
    if (width <= 0 || height <= 0 || rgba.size() < static_cast<size_t>(width) * static_cast<size_t>(height) * 4)
        return std::nullopt;
    const int y = (BandBottom(height) + BandTop(height)) / 2;
    std::int64_t index = 0;
    for (int bit = 0; bit < testclip::indexBits; ++bit) {
        // Samples the middle of the block, away from edges that compression blurs: with width 320,
        // bit 0 reads x = 16 and bit 9 reads x = 304.
        const int x = (2 * bit + 1) * width / (2 * testclip::indexBits);
        const uint8_t* p = &rgba[(static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4];
        const int level = (p[0] + p[1] + p[2]) / 3;
        if (level > 200) index |= std::int64_t{1} << bit;
        else if (level > 55) return std::nullopt;
    }
    return index;
}

std::optional<std::string> WriteTestClip(const std::filesystem::path& path, const ClipOptions& options) {
    auto created = Mp4Writer::Create(path, {.width = options.width,
                                            .height = options.height,
                                            .frameRate = options.frameRate,
                                            .rotation = options.rotation,
                                            .sampleRate = options.sampleRate,
                                            .channels = 1,
                                            .preset = options.preset});
    if (auto* error = std::get_if<std::string>(&created)) return std::move(*error);
    Mp4Writer& writer = *std::get<std::unique_ptr<Mp4Writer>>(created);
    const auto frames = std::llround(options.seconds * options.frameRate);
    std::vector<float> tone;
    for (std::int64_t i = 0; i < frames; ++i) {
        if (auto error = writer.AddFrame(TestClipFrame(options.width, options.height, i))) return error;
        if (options.sampleRate <= 0) continue;
        // The sound of this frame's stretch of time.
        const auto first = i * options.sampleRate / options.frameRate, last = (i + 1) * options.sampleRate / options.frameRate;
        // Both ends come from the frame number, so rounding does not add up. At 44100 samples and
        // 24 frames a second, frame 0 covers samples 0 to 1836 and frame 1 covers 1837 to 3674.
        tone.clear();
        // The phase follows the sample's place in the whole clip, so the tone runs on without a
        // click between frames.
        for (auto s = first; s < last; ++s)
            tone.push_back(0.25f * static_cast<float>(std::sin(2 * std::numbers::pi * testclip::toneHertz *
                                                               static_cast<double>(s) / options.sampleRate)));
        if (auto error = writer.AddSound(tone)) return error;
    }
    return writer.Finish();
}

}  // namespace kelvo
