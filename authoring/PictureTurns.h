#pragma once
// The pixel work of the marker photograph: quarter and half turns, the proportions an element
// gets from a picture or video, and the turns of the photograph file that the upload reads.
#include <filesystem>
#include <optional>
#include <string>

#include "platform/core/Math.h"
#include "platform/media/Picture.h"

namespace kelvo {

// A quarter turn clockwise (H x W result): source (x, y) lands at (y, W - 1 - x). Writes the
// log line "doing rotate270".
Picture rotate270(const Picture& picture);
// A half turn: source (x, y) lands at (W - 1 - x, H - 1 - y).
Picture rotate180(const Picture& picture);
// The same quarter turn clockwise as rotate270, worked pixel by pixel on a copy of the source.
Picture Rotate2(const Picture& picture);

// The local scale that gives an element the proportions of a width x height picture or video
// inside its square base: the longer side keeps 1.
Vec3 AspectScale(int width, int height);

// Where the rotate control writes its turned copy of the photograph at `path`: the path itself
// when it is already a copy (its file name holds "_copy"), else the path without its extension + "_copy.jpg".
std::filesystem::path CopyPathFor(const std::string& path);

// The photograph file turned a quarter turn counter-clockwise and written back over itself as a
// JPEG at quality 75 (whole: a temporary file renamed into place).
struct FileTurn {
    std::optional<Picture> turned;  // none when the file cannot be read or decoded
    bool written = false;           // false when the turned picture could not be written
};
FileTurn TurnPictureFile(const std::filesystem::path& path);

// Encodes the picture as a JPEG at quality 75 and writes it whole to path.
bool WritePictureFile(const std::filesystem::path& path, const Picture& picture);

}  // namespace kelvo
