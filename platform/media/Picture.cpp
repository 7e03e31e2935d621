#include "platform/media/Picture.h"

#include <algorithm>
#include <cassert>
#include <cstdlib>
#include <new>

#include <sys/mman.h>

namespace kelvo {

namespace {
constexpr std::size_t hugePage = std::size_t{2} << 20;
}

void* AllocatePictureMemory(std::size_t bytes) {
    if (bytes < 2 * hugePage) {
        if (void* memory = std::malloc(bytes == 0 ? 1 : bytes)) return memory;
        throw std::bad_alloc();
    }
    const std::size_t rounded = (bytes + hugePage - 1) / hugePage * hugePage;
    void* memory = std::aligned_alloc(hugePage, rounded);
    if (!memory) throw std::bad_alloc();
    madvise(memory, rounded, MADV_HUGEPAGE);  // only a hint: where huge pages are off it fails harmlessly
    return memory;
}

void FreePictureMemory(void* memory) { std::free(memory); }

Picture::Picture(int width, int height, Rgba fill)
    : width(width), height(height),
      pixels(static_cast<size_t>(width) * static_cast<size_t>(height), fill) {
    assert(width >= 0 && height >= 0);
}

namespace {

// Moves every pixel to where `place` puts it in the H x W result. The source is walked in square
// tiles, so the result's rows that a tile writes stay in the cache while it is read.
template <class Place>
Picture Turn(const Picture& picture, Place place) {
    constexpr int tile = 64;
    const int w = picture.Width();
    const int h = picture.Height();
    Picture turned(h, w);
    const Rgba* source = picture.Pixels().data();
    Rgba* result = turned.Pixels().data();
    for (int y0 = 0; y0 < h; y0 += tile)
        for (int x0 = 0; x0 < w; x0 += tile) {
            const int y1 = std::min(y0 + tile, h), x1 = std::min(x0 + tile, w);
            for (int y = y0; y < y1; ++y)
                for (int x = x0; x < x1; ++x) result[place(x, y, w, h)] = source[static_cast<size_t>(y) * w + x];
        }
    return turned;
}

}  // namespace

// Turning clockwise, the left column (read bottom to top) becomes the top row (read left to
// right): source (x, y) lands at (y, W - 1 - x) in the H x W result.
Picture RotateClockwise(const Picture& picture) {
    return Turn(picture, [](int x, int y, int w, int h) { return static_cast<size_t>(w - 1 - x) * h + y; });
}

// Counter-clockwise, source (x, y) lands at (H - 1 - y, x).
Picture RotateCounterClockwise(const Picture& picture) {
    return Turn(picture, [](int x, int y, int, int h) { return static_cast<size_t>(x) * h + (h - 1 - y); });
}

}  // namespace kelvo
