#pragma once
// A texture as the interface and materials hold it: RGBA8 pixels, bottom row first, pixel
// (x, y) at index y * width + x. Render targets and compressed formats build on it.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kelvo {

class Texture {
public:
    std::string name;
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;
    // Bumped by whoever changes `pixels` (or the size), so a drawing backend that keeps its own
    // copy (a GPU texture) knows when to upload again.
    std::uint64_t revision = 0;

    void MarkChanged() { ++revision; }

    Texture() = default;
    Texture(int w, int h) : width(w), height(h), pixels(static_cast<std::size_t>(w) * h * 4, 0) {}
    virtual ~Texture() = default;
};

using TexturePtr = std::shared_ptr<Texture>;

}  // namespace kelvo
