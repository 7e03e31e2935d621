#pragma once
// An RGBA picture, 8 bits per channel, stored bottom row first: pixel (x, y) is at index
// y * Width() + x, and y = 0 is the bottom row.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace kelvo {

// Pixel storage. Large pictures ask the kernel for huge pages: a 12-megapixel picture then takes a
// few dozen page faults instead of eleven thousand, which otherwise cost more than turning it.
void* AllocatePictureMemory(std::size_t bytes);  // std::bad_alloc when there is none
void FreePictureMemory(void* memory);

template <class T>
struct PictureAllocator {
    using value_type = T;
    PictureAllocator() = default;
    template <class U>
    PictureAllocator(const PictureAllocator<U>&) {}
    T* allocate(std::size_t n) { return static_cast<T*>(AllocatePictureMemory(n * sizeof(T))); }
    void deallocate(T* p, std::size_t) { FreePictureMemory(p); }
    friend bool operator==(const PictureAllocator&, const PictureAllocator&) = default;
};

struct Rgba {
    uint8_t r = 0, g = 0, b = 0, a = 0;
    friend bool operator==(const Rgba&, const Rgba&) = default;
};
static_assert(sizeof(Rgba) == 4);

class Picture {
public:
    Picture() = default;
    // Width and height must not be negative; every pixel starts as fill.
    Picture(int width, int height, Rgba fill = {});

    int Width() const { return width; }
    int Height() const { return height; }
    bool Empty() const { return pixels.empty(); }

    Rgba& At(int x, int y) { return pixels[Index(x, y)]; }
    const Rgba& At(int x, int y) const { return pixels[Index(x, y)]; }

    std::span<Rgba> Pixels() { return pixels; }
    std::span<const Rgba> Pixels() const { return pixels; }
    // The pixels as bytes, R G B A per pixel, bottom row first.
    std::span<const uint8_t> Bytes() const {
        return {reinterpret_cast<const uint8_t*>(pixels.data()), pixels.size() * sizeof(Rgba)};
    }
    std::span<uint8_t> Bytes() {
        return {reinterpret_cast<uint8_t*>(pixels.data()), pixels.size() * sizeof(Rgba)};
    }

    friend bool operator==(const Picture&, const Picture&) = default;

private:
    size_t Index(int x, int y) const {
        return static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x);
    }

    int width = 0;
    int height = 0;
    std::vector<Rgba, PictureAllocator<Rgba>> pixels;
};

// Quarter turns, as seen on screen: a W x H picture becomes H x W.
Picture RotateClockwise(const Picture& picture);
Picture RotateCounterClockwise(const Picture& picture);

}  // namespace kelvo
