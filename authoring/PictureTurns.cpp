/*
 * Turns pictures, works out the scale for their proportions, and writes them as JPEG files. The
 * turns return a new picture and leave their argument unchanged. TurnPictureFile decodes a file,
 * turns it and hands it to WritePictureFile, and keeps the turned picture even when that write
 * fails.
 */
#include "authoring/PictureTurns.h"

#include <algorithm>

#include "platform/core/Log.h"
#include "platform/media/ImageCodec.h"
#include "platform/os/Files.h"

namespace kelvo {

namespace {
constexpr int jpegQuality = 75;
}

Picture rotate270(const Picture& picture) {
    Log::Info("doing rotate270");
    return RotateClockwise(picture);
}

Picture rotate180(const Picture& picture) {
    Picture turned(picture.Width(), picture.Height());
    // Reversing the row-by-row pixel sequence is a half turn: in a 3 x 2 picture index 0, at (0,
    // 0), goes to index 5, at (2, 1).
    std::reverse_copy(picture.Pixels().begin(), picture.Pixels().end(), turned.Pixels().begin());
    return turned;
}

Picture Rotate2(const Picture& picture) {
    const Picture copy = picture;
    const int w = copy.Width();
    const int h = copy.Height();
    Picture turned(h, w);
    // In a 3 x 2 source the pixel at (2, 0) lands at (0, 0), and the one at (0, 1) lands at (1,
    // 2).
    for (int i = 0; i < w; ++i)
        for (int j = 0; j < h; ++j) turned.At(j, i) = copy.At(w - 1 - i, j);
    return turned;
}

// 400 x 300 gives (1, 0.75, 1) and 300 x 400 gives (0.75, 1, 1). The larger side is the divisor,
// and 0 x 0 falls through to the last case, so no size divides by zero.
Vec3 AspectScale(int width, int height) {
    if (width > height) return {1, static_cast<float>(height) / static_cast<float>(width), 1};
    if (width < height) return {static_cast<float>(width) / static_cast<float>(height), 1, 1};
    return {1, 1, 1};
}

// Only the file name counts: a folder named "..._copy" must not make the chosen file a copy to
// overwrite.
std::filesystem::path CopyPathFor(const std::string& path) {
    std::filesystem::path copy(path);
    if (copy.filename().string().find("_copy") != std::string::npos) return copy;
    // The old extension goes first: cat.png becomes cat_copy.jpg. On a later turn the test above
    // returns that path as it is, so suffixes do not pile up.
    copy.replace_extension();
    copy += "_copy.jpg";
    return copy;
}

bool WritePictureFile(const std::filesystem::path& path, const Picture& picture) {
    const auto jpeg = EncodeJpeg(picture, jpegQuality);
    // An empty encoding counts as a failure and is never written over the existing file.
    if (!jpeg.empty() && Files::WriteAtomic(path, jpeg)) return true;
    Log::Error("Cannot write the picture file " + path.string());
    return false;
}

// rotate270 then rotate180 is a quarter turn counter-clockwise: done in one pass here, with the
// log line of the first step.
FileTurn TurnPictureFile(const std::filesystem::path& path) {
    FileTurn turn;
    Log::Info("doing rotate270");
    const auto bytes = Files::ReadBytes(path);
    auto decoded = bytes ? DecodeImage(*bytes) : std::nullopt;
    if (!decoded) {
        Log::Error("Cannot read the picture file " + path.string());
        return turn;
    }
    turn.turned = RotateCounterClockwise(*decoded);
    // Frees the source pixels before the encoding, which needs only the turned picture.
    decoded.reset();
    turn.written = WritePictureFile(path, *turn.turned);
    return turn;
}

}  // namespace kelvo
