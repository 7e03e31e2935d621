#include "platform/media/Picture.h"

#include <cassert>

namespace kelvo {

Picture::Picture(int width, int height, Rgba fill)
    : width(width), height(height),
      pixels(static_cast<size_t>(width) * static_cast<size_t>(height), fill) {
    assert(width >= 0 && height >= 0);
}

// Turning clockwise, the left column (read bottom to top) becomes the top row (read left to
// right): source (x, y) lands at (y, W - 1 - x) in the H x W result.
Picture RotateClockwise(const Picture& picture) {
    const int w = picture.Width();
    const int h = picture.Height();
    Picture turned(h, w);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) turned.At(y, w - 1 - x) = picture.At(x, y);
    return turned;
}

// Counter-clockwise, source (x, y) lands at (H - 1 - y, x).
Picture RotateCounterClockwise(const Picture& picture) {
    const int w = picture.Width();
    const int h = picture.Height();
    Picture turned(h, w);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) turned.At(h - 1 - y, x) = picture.At(x, y);
    return turned;
}

}  // namespace kelvo
